// str(x): 'x: Binary', 'z: Integer(lower=0, upper=10)'; repr(x): 'Variable(name="x", ...)'.
#include "python/frame/members.hpp"
#include "python/frame/text_slots.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::variable {
namespace {

const frame::SlotEntry io_slots[] = {
    frame::slot<Py_tp_str, &frame::text_slot<PyVariable, frame::TextForm::Plain>>(),
    frame::slot<Py_tp_repr, &frame::text_slot<PyVariable, frame::TextForm::Debug>>(),
};
frame::MemberBlock io_block{PyVariable::state(), {}, io_slots};

}  // namespace
}  // namespace tessaro_python::variable

// str(x): 'x: Binary', 'z: Integer(lower=0, upper=10)'; repr(x): 'Variable(name="x", ...)'.
#include "python/frame/bind.hpp"
#include "python/frame/text_slots.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::variable {
namespace {

const frame::Block<PyVariable,
                   frame::Slot<Py_tp_str, &frame::text_slot<PyVariable, frame::TextForm::Plain>>,
                   frame::Slot<Py_tp_repr, &frame::text_slot<PyVariable, frame::TextForm::Debug>>>
    io_block;

}  // namespace
}  // namespace tessaro_python::variable

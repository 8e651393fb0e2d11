// str(env): 'Environment 3\n  x, y, ~x'. No repr of its own.
#include "python/environment/environment.hpp"
#include "python/frame/members.hpp"
#include "python/frame/text_slots.hpp"

namespace tessaro_python::environment {
namespace {

const frame::SlotEntry io_slots[] = {
    frame::slot<Py_tp_str, &frame::text_slot<PyEnvironment, frame::TextForm::Plain>>(),
};
frame::MemberBlock io_block{PyEnvironment::state(), {}, io_slots};

}  // namespace
}  // namespace tessaro_python::environment

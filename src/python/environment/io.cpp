// str(env): 'Environment 3\n  x, y, ~x'. No repr of its own.
#include "python/environment/environment.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/text_slots.hpp"

namespace tessaro_python::environment {
namespace {

const frame::Block<PyEnvironment, frame::Slot<Py_tp_str, &frame::text_slot<PyEnvironment, frame::TextForm::Plain>>>
    io_block;

}  // namespace
}  // namespace tessaro_python::environment

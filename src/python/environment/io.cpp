// str(env): 'Environment 3\n  x, y, ~x'. No repr of its own.
#include "python/environment/environment.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_python::environment {
namespace {

const frame::Block<PyEnvironment, frame::Str> io_block;

}  // namespace
}  // namespace tessaro_python::environment

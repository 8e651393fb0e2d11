// `PyTimer`: `PyTimer.start()` reads the wall clock; `stop()` gives a `PyTiming` from then to now
// and leaves the timer as it was, so that it can be stopped again.
#include "core/solution/timing.hpp"
#include "python/classes.hpp"
#include "python/frame/bind.hpp"
#include "python/sol/sol.hpp"

namespace tessaro_python::sol {
namespace {

using tessaro_core::solution::Timer;
using tessaro_core::solution::Timing;

Timer start() { return Timer::start(); }
Timing stop(const Timer& timer) { return timer.stop(); }

const frame::Block<PyTimer,
                   frame::DocumentedMethod<"start()",
                                           "Create a timer that starts counting immediately.\n\nReturns\n-------\n"
                                           "Timer\n    The timer.",
                                           &start>,
                   frame::DocumentedMethod<"stop($self)",
                                           "Stop the timer, and get the resulting `Timing` object.\n\nReturns\n"
                                           "-------\nTiming\n    The timing object that holds the start and end time.",
                                           &stop>>
    timer_block;

}  // namespace
}  // namespace tessaro_python::sol

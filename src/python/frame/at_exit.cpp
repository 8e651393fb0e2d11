#include "python/frame/at_exit.hpp"

#include <signal.h>

#include <cstdlib>
#include <exception>

#include "python/frame/finalizing.h"

namespace tessaro_python::frame {

__thread PyThreadState* entered_state = nullptr;
__thread const Handling* handling_scope = nullptr;

namespace {

std::terminate_handler previous_handler = nullptr;

// The stand-in state of an attachment that makes a new thread state: no finalizing thread's.
PyThreadState* const kNewThreadState = reinterpret_cast<PyThreadState*>(&previous_handler);

[[noreturn]] void park_or_terminate() {
  if (interpreter_ends_this_thread()) park_ended_thread();
  if (previous_handler != nullptr) previous_handler();
  std::abort();
}

}  // namespace

PyThreadState* Entry::before_attaching() noexcept {
  PyThreadState* own = PyGILState_GetThisThreadState();
  return own != nullptr ? own : kNewThreadState;
}

bool interpreter_ends_this_thread() noexcept {
  const PyThreadState* entered = entered_state;
  if (entered == nullptr) return false;  // not inside the module
  const PyThreadState* finalizing = tessaro_finalizing_thread_state();
  if (finalizing == nullptr || finalizing == entered) return false;
  const std::exception_ptr current = std::current_exception();
  return !current || (handling_scope != nullptr && handling_scope->exception() == current);
}

void park_ended_thread() noexcept {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  while (true) sigsuspend(&all);  // returns only after a handler ran, and none can run here
}

void park_or_pass_forced_unwind() {
  if (interpreter_ends_this_thread()) park_ended_thread();
  throw;
}

void install_exit_parking() noexcept {
  const std::terminate_handler previous = std::set_terminate(&park_or_terminate);
  if (previous != &park_or_terminate) previous_handler = previous;
}

}  // namespace tessaro_python::frame

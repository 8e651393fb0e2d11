#include "python/frame/at_exit.hpp"

#include <signal.h>

#include <cstdlib>
#include <exception>

#include "python/frame/py_ref.hpp"

namespace tessaro_python::frame {
namespace {

std::terminate_handler previous_handler = nullptr;

[[noreturn]] void park_or_terminate() {
  if (ended_at_exit()) park_ended_thread();
  if (previous_handler != nullptr) previous_handler();
  std::abort();
}

}  // namespace

void park_ended_thread() noexcept {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  while (true) sigsuspend(&all);  // returns only after a handler ran, and none can run here
}

void install_exit_parking() noexcept {
  const std::terminate_handler previous = std::set_terminate(&park_or_terminate);
  if (previous != &park_or_terminate) previous_handler = previous;
}

}  // namespace tessaro_python::frame

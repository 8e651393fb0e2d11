#include "python/frame/at_exit.hpp"

#include <signal.h>

namespace tessaro_python::frame {

void park_ended_thread() noexcept {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  while (true) sigsuspend(&all);  // returns only after a handler ran, and none can run here
}

}  // namespace tessaro_python::frame

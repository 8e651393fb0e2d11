// Timing one piece of a benchmark iteration, so that ours and a baseline can be measured in the
// same run.
#pragma once

#include <time.h>

#include <chrono>

// The seconds that f() takes.
template <typename F>
double seconds_of(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seconds of this thread's CPU clock that f() takes: steadier than the wall clock on a
// loaded machine, for work that runs on the calling thread alone.
template <typename F>
double cpu_seconds_of(F&& f) {
  const auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  };
  const double start = now();
  f();
  return now() - start;
}

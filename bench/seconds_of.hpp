// Timing one piece of a benchmark iteration, so that ours and a baseline can be measured in the
// same run.
#pragma once

#include <chrono>

// The seconds that f() takes.
template <typename F>
double seconds_of(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

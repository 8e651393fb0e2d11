#include "util/parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace tessaro_util {

namespace {

// The CPUs of the process's affinity mask; 0 when it cannot be read.
std::size_t affinity_cpus() {
  for (int size = 1024; size <= (1 << 16); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) return 0;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    const int rc = sched_getaffinity(0, bytes, set);
    const std::size_t count = rc == 0 ? static_cast<std::size_t>(CPU_COUNT_S(bytes, set)) : 0;
    CPU_FREE(set);
    if (rc == 0) return count;
    if (errno != EINVAL) return 0;  // EINVAL: the kernel's mask is larger; try a larger set
  }
  return 0;
}

// About the work for which a second thread pays for its start (tens of microseconds).
constexpr double kWorkPerThread = 200000.0;

}  // namespace

std::size_t thread_count() {
  if (const char* text = std::getenv("TESSARO_NUM_THREADS")) {
    std::size_t value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error == std::errc() && stop == end && value > 0) return value;
  }
  std::size_t cpus = affinity_cpus();
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  return std::max<std::size_t>(cpus, 1);
}

std::size_t workers_for(std::size_t tasks, double work) {
  if (tasks <= 1 || work < 2.0 * kWorkPerThread) return 1;
  const double useful = work / kWorkPerThread;
  std::size_t workers = std::min(thread_count(), tasks);
  if (useful < static_cast<double>(workers)) workers = std::max<std::size_t>(static_cast<std::size_t>(useful), 1);
  return workers;
}

void run_tasks(std::size_t tasks, std::size_t workers, const std::function<void(std::size_t, std::size_t)>& task) {
  workers = std::max<std::size_t>(std::min(workers, tasks), 1);
  std::atomic<std::size_t> next{0};
  const auto work = [&](std::size_t worker) {
    for (std::size_t t = next.fetch_add(1, std::memory_order_relaxed); t < tasks;
         t = next.fetch_add(1, std::memory_order_relaxed)) {
      task(t, worker);
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (std::size_t w = 1; w < workers; ++w) {
    try {
      threads.emplace_back(work, w);
    } catch (const std::system_error&) {
      break;  // the threads made so far and this one share the tasks
    }
  }
  work(0);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace tessaro_util

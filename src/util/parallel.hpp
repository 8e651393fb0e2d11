// Work spread over threads made for one call and joined before it returns: no pool outlives a call,
// so a child made by fork runs the same code as its parent.
#pragma once

#include <cstddef>
#include <functional>

namespace tessaro_util {

// The number of threads a call may use: TESSARO_NUM_THREADS when it holds a positive whole number
// (1: no threads), otherwise the number of CPUs the process may run on. Read on every call.
std::size_t thread_count();

// Calls `task(t, worker)` for every t in [0, tasks), each once, on the calling thread and up to
// `workers - 1` threads made for the call; `worker` is the index (below `workers`) of the thread
// running it, for scratch memory of its own. Returns once every task has run. Tasks must not throw.
// A thread that cannot be made leaves its share to the others.
void run_tasks(std::size_t tasks, std::size_t workers, const std::function<void(std::size_t, std::size_t)>& task);

// The workers worth using for `work` units (a unit being about a nanosecond of work) split into
// `tasks`: thread_count(), but no more than the tasks and none beyond the first for small work,
// which a thread would only slow down.
std::size_t workers_for(std::size_t tasks, double work);

}  // namespace tessaro_util

#include "python/frame/once_cell.hpp"

#include <condition_variable>
#include <mutex>

#include "error/fault.hpp"

namespace tessaro_python::frame {
namespace {

// One lock for every cell: builds are rare and short.
std::mutex cells_mutex;
std::condition_variable cells_changed;

}  // namespace

void* OnceCellBase::get_or_build(const std::function<void*()>& build, const std::function<std::string()>& reentered,
                                 const std::source_location& where) {
  const unsigned long thread = PyThread_get_thread_ident();
  bool to_build = false;
  bool again = false;
  PyThreadState* saved = PyEval_SaveThread();
  {
    std::unique_lock lock(cells_mutex);
    while (value_.load(std::memory_order_acquire) == nullptr) {
      if (!building_) {
        building_ = true;
        builder_ = thread;
        to_build = true;
        break;
      }
      if (builder_ == thread) {
        again = true;
        break;
      }
      cells_changed.wait(lock);
    }
  }
  PyEval_RestoreThread(saved);
  if (again) tessaro_error::raise_fault(reentered(), where);
  if (!to_build) return load();

  auto finish = [&](void* built) {
    {
      std::lock_guard lock(cells_mutex);
      if (built != nullptr) value_.store(built, std::memory_order_release);
      building_ = false;
    }
    cells_changed.notify_all();
  };
  void* built = nullptr;
  try {
    built = build();
  } catch (...) {
    finish(nullptr);
    throw;
  }
  finish(built);
  return built;
}

bool OnceCellBase::store_if_empty(void* value) noexcept {
  std::lock_guard lock(cells_mutex);
  void* expected = nullptr;
  return value_.compare_exchange_strong(expected, value, std::memory_order_acq_rel);
}

}  // namespace tessaro_python::frame

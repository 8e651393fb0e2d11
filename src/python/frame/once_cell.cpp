#include "python/frame/once_cell.hpp"

#include <condition_variable>
#include <mutex>

#include "error/fault.hpp"
#include "util/undo.hpp"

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
  // The cell is let go of as the build's exception passes (the forced unwind of a thread that the
  // interpreter ends at exit included), so that a later call builds it again.
  tessaro_util::Undo let_go([&] { finish(nullptr); });
  void* built = build();
  let_go.keep();
  finish(built);
  return built;
}

bool OnceCellBase::store_if_empty(void* value) noexcept {
  std::lock_guard lock(cells_mutex);
  void* expected = nullptr;
  return value_.compare_exchange_strong(expected, value, std::memory_order_acq_rel);
}

}  // namespace tessaro_python::frame

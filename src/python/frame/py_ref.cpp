#include "python/frame/py_ref.hpp"

#include <atomic>
#include <chrono>
#include <thread>

namespace tessaro_python::frame {
namespace {

// The thread that runs the exit hook (0 before), and the final drops running now on any thread.
// Both change only under the interpreter lock, which orders them: a drop that began before the
// hook took the lock is counted when the hook reads the count, and one that begins after it sees
// the hook's thread. The hook reads the count without the lock, so they are atomic.
std::atomic<unsigned long> exiting_thread{0};
std::atomic<int> final_drops{0};

// How long the exit hook waits for final drops already running to end: each may need the lock
// once more, and a thread holds it for the switch interval (5 ms) before another takes it.
constexpr std::chrono::milliseconds kExitWait{2000};

PyObject* exit_hook(PyObject*, PyObject*) noexcept {
  exiting_thread.store(PyThread_get_thread_ident(), std::memory_order_relaxed);
  if (final_drops.load(std::memory_order_relaxed) != 0) {
    const auto deadline = std::chrono::steady_clock::now() + kExitWait;
    Py_BEGIN_ALLOW_THREADS
    while (final_drops.load(std::memory_order_relaxed) != 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Py_END_ALLOW_THREADS
  }
  Py_RETURN_NONE;
}

PyMethodDef exit_hook_def = {"_exit_hook", &exit_hook, METH_NOARGS, nullptr};

}  // namespace

bool exiting_elsewhere() noexcept {
  const unsigned long exiting = exiting_thread.load(std::memory_order_relaxed);
  return exiting != 0 && exiting != PyThread_get_thread_ident();
}

bool watch_exit() {
  const PyRef atexit = PyRef::steal(PyImport_ImportModule("atexit"));
  if (!atexit) return false;
  const PyRef hook = PyRef::steal(PyCFunction_New(&exit_hook_def, nullptr));
  if (!hook) return false;
  return static_cast<bool>(PyRef::steal(PyObject_CallMethod(atexit.get(), "register", "O", hook.get())));
}

void drop_last_reference(PyObject* object) noexcept {
  if (exiting_elsewhere()) return;
  final_drops.store(final_drops.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  Py_DECREF(object);
  final_drops.store(final_drops.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
}

}  // namespace tessaro_python::frame

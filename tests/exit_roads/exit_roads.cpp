// A test-only C++ library that the exit tests load with ctypes: the ways in which other C++ code
// of a program calls std::terminate, at exit and while the interpreter finalizes, none of them the
// module's business. A program ends on each as the same program without the module does: the
// runtime's message, SIGABRT. Never installed.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <thread>

namespace {

std::atomic<bool> destructor_terminates{false};

// A static object whose destructor, run by exit() after the interpreter finalized, calls
// std::terminate once armed.
struct TerminatingAtDestruction {
  ~TerminatingAtDestruction() {
    if (destructor_terminates.load()) std::terminate();
  }
} terminating_at_destruction;

// A global thread that the program never joins: its destructor, at exit, finds it joinable.
std::thread joinable_thread;

// Calls `call` in a frame that may not throw: an unwind that meets it ends the process.
[[gnu::noinline]] void call_without_throwing(void (*call)()) noexcept { call(); }

}  // namespace

extern "C" {

// A C exit handler that calls std::terminate (exit() runs it after the interpreter finalized).
__attribute__((visibility("default"))) void exit_roads_terminate_at_exit() {
  std::atexit([] { std::terminate(); });
}

// The static destructor above calls std::terminate.
__attribute__((visibility("default"))) void exit_roads_terminate_in_static_destructor() {
  destructor_terminates.store(true);
}

// Starts the global thread, which waits for ever, and leaves it joinable.
__attribute__((visibility("default"))) void exit_roads_leave_thread_joinable() {
  joinable_thread = std::thread([] {
    while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
  });
}

// Starts a thread of the library's own that waits until `finalizing()` (the interpreter's
// _Py_IsFinalizing) says the interpreter finalizes, then calls std::terminate() (`throws` 0) or
// throws an exception that no handler takes (`throws` 1).
__attribute__((visibility("default"))) void exit_roads_fail_while_finalizing(int (*finalizing)(), int throws) {
  std::thread([finalizing, throws] {
    while (finalizing() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (throws != 0) throw std::runtime_error("a worker of another library failed");
    std::terminate();
  }).detach();
}

// Calls std::terminate() at once, on the calling thread.
__attribute__((visibility("default"))) void exit_roads_terminate_now() { std::terminate(); }

// Fails on the calling thread, as a library called from Python code may: throws std::runtime_error
// with `what`, or calls std::terminate() when `what` is null. With `finalizing` (the interpreter's
// _Py_IsFinalizing) it first waits until the interpreter finalizes.
__attribute__((visibility("default"))) void exit_roads_fail(int (*finalizing)(), const char* what) {
  if (finalizing != nullptr) {
    while (finalizing() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (what != nullptr) throw std::runtime_error(what);
  std::terminate();
}

// Starts a thread of the library's own that calls `call` (a ctypes callback into Python code) once,
// from a frame that may not throw.
__attribute__((visibility("default"))) void exit_roads_call_from_noexcept_thread(void (*call)()) {
  std::thread([call] { call_without_throwing(call); }).detach();
}

}  // extern "C"

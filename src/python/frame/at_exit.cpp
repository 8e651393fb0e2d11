#include "python/frame/at_exit.hpp"

#include <link.h>
#include <signal.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

namespace tessaro_python::frame {

__thread ThreadMark thread_mark = {0, nullptr, nullptr};

namespace {

std::terminate_handler previous_handler = nullptr;
// Whether the layout check at import agreed and the handler was installed: until then, and for ever
// when it did not agree, no thread is parked.
std::atomic<bool> parking_installed{false};

// The span of the executable segments of a loaded object (a shared library, the program).
struct Text {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
  bool contains(std::uintptr_t address) const noexcept { return address >= begin && address < end; }
};

// The executable span of the object that holds `address`; empty when none does.
Text text_of(const void* address) noexcept {
  struct Search {
    std::uintptr_t address;
    Text text;
  } search{reinterpret_cast<std::uintptr_t>(address), {}};
  dl_iterate_phdr(
      [](dl_phdr_info* object, std::size_t, void* data) -> int {
        auto& search = *static_cast<Search*>(data);
        Text text{UINTPTR_MAX, 0};
        bool holds = false;
        for (int i = 0; i < object->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = object->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD) continue;
          const std::uintptr_t begin = object->dlpi_addr + segment.p_vaddr, end = begin + segment.p_memsz;
          holds |= search.address >= begin && search.address < end;
          if ((segment.p_flags & PF_X) == 0) continue;
          text.begin = std::min(text.begin, begin);
          text.end = std::max(text.end, end);
        }
        if (!holds) return 0;
        search.text = text.end > text.begin ? text : Text{};
        return 1;
      },
      &search);
  return search.text;
}

// The module's code, the C++ runtime's (std::terminate, the personality routine that calls it) and
// the unwinder's, found as the handler is installed.
Text module_text, runtime_text, unwinder_text;

// Whether an unwind called the terminate at hand (see at_exit.hpp): the personality routine did,
// which the unwinder called, or the landing pad of a frame of the module's that may not throw; not
// a bare call of std::terminate() by other code.
bool terminate_of_an_unwind() noexcept {
  struct Walk {
    bool in_runtime = false;
    bool unwind = false;
  } walk;
  _Unwind_Backtrace(
      [](_Unwind_Context* context, void* data) -> _Unwind_Reason_Code {
        auto& walk = *static_cast<Walk*>(data);
        const std::uintptr_t address = _Unwind_GetIP(context);
        if (address == 0) return _URC_END_OF_STACK;
        const bool runtime = runtime_text.contains(address);
        if (!walk.in_runtime) {  // this handler and those that called it, up to std::terminate
          walk.in_runtime = runtime;
          return _URC_NO_REASON;
        }
        if (runtime) return _URC_NO_REASON;  // std::terminate, and the personality routine that called it
        walk.unwind = unwinder_text.contains(address) || module_text.contains(address);
        return _URC_END_OF_STACK;
      },
      &walk);
  return walk.unwind;
}

// The stand-in state of an attachment that makes a new thread state: no finalizing thread's.
PyThreadState* const kNewThreadState = reinterpret_cast<PyThreadState*>(&previous_handler);

const PyThreadState* finalizing_thread_state() noexcept {
  return reinterpret_cast<const PyThreadState*>(__atomic_load_n(tessaro_runtime_slots.finalizing, __ATOMIC_RELAXED));
}

// The test of at_exit.hpp, for a thread that `inside` says is inside the module or not.
template <class Inside>
bool ends_this_thread(Inside&& inside) noexcept {
  if (!parking_installed.load(std::memory_order_relaxed)) return false;
  const PyThreadState* finalizing = finalizing_thread_state();
  if (finalizing == nullptr) return false;
  const ThreadMark& mark = thread_mark;
  const std::exception_ptr current = std::current_exception();
  if (current && (mark.handling == nullptr || mark.handling->exception() != current)) return false;
  if (!inside()) return false;
  // Null once the interpreter has deleted its record of the threads' states (at the end of
  // Py_FinalizeEx, after which the finalizing thread runs nothing of the module's).
  const PyThreadState* entered = mark.state != nullptr ? mark.state : PyGILState_GetThisThreadState();
  return entered != finalizing;
}

[[noreturn]] void park_or_terminate() {
  const bool parks = ends_this_thread([] { return thread_mark.depth != 0 && terminate_of_an_unwind(); });
  if (parks) park_ended_thread();
  if (previous_handler != nullptr) previous_handler();
  std::abort();
}

// Whether the running interpreter is a 3.11 one and `slots` read its records as its own functions
// do: at import, the lock held by the importing thread's state and no finalization begun, with the
// interpreter's two flags of a finished initialization set beside the finalizing slot.
bool layout_agrees(const TessaroRuntimeSlots& slots, unsigned long version) noexcept {
  const auto read = [](const std::uintptr_t* slot) { return __atomic_load_n(slot, __ATOMIC_RELAXED); };
  const auto flag_beside_finalizing = [&](std::ptrdiff_t offset) {
    return __atomic_load_n(reinterpret_cast<const int*>(reinterpret_cast<const char*>(slots.finalizing) + offset),
                           __ATOMIC_RELAXED);
  };
  const PyThreadState* holder = _PyThreadState_UncheckedGet();
  return (version >> 16) == 0x030B && holder != nullptr &&
         read(slots.lock_holder) == reinterpret_cast<std::uintptr_t>(holder) &&
         (read(slots.finalizing) != 0) == (_Py_IsFinalizing() != 0) &&
         flag_beside_finalizing(tessaro_core_initialized_offset) == 1 &&
         flag_beside_finalizing(tessaro_initialized_offset) == 1;
}

bool warned_of_layout = false;  // guarded by the interpreter lock

}  // namespace

PyThreadState* Entry::before_attaching() noexcept {
  PyThreadState* own = PyGILState_GetThisThreadState();
  return own != nullptr ? own : kNewThreadState;
}

bool interpreter_ends_this_thread() noexcept {
  return ends_this_thread([] { return thread_mark.depth != 0; });
}

void park_ended_thread() noexcept {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  while (true) sigsuspend(&all);  // returns only after a handler ran, and none can run here
}

void park_or_pass_forced_unwind() {
  if (interpreter_ends_this_thread()) park_ended_thread();
  throw;
}

bool install_exit_parking(const TessaroRuntimeSlots& slots, unsigned long version) {
  if (!layout_agrees(slots, version)) {
    if (warned_of_layout) return true;
    warned_of_layout = true;
    return PyErr_WarnEx(PyExc_RuntimeWarning, kLayoutWarning, 1) == 0;
  }
  module_text = text_of(reinterpret_cast<const void*>(&install_exit_parking));
  runtime_text = text_of(reinterpret_cast<const void*>(&std::terminate));
  unwinder_text = text_of(reinterpret_cast<const void*>(&_Unwind_Resume));
  const std::terminate_handler previous = std::set_terminate(&park_or_terminate);
  if (previous != &park_or_terminate) previous_handler = previous;
  parking_installed.store(true, std::memory_order_relaxed);
  return true;
}

}  // namespace tessaro_python::frame

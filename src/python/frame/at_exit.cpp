#include "python/frame/at_exit.hpp"

#include <link.h>
#include <signal.h>
#include <unwind.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>

namespace tessaro_python::frame {

__thread ThreadMark thread_mark = {0, nullptr, nullptr};

namespace {

std::terminate_handler previous_handler = nullptr;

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

// The module's code and the interpreter's (the library or program that holds PyObject_Call), found
// as the handler is installed.
Text module_text, interpreter_text;

// Whether a frame of the module's code on this thread's stack was called by the interpreter's code:
// a call from the interpreter that has not returned.
bool called_by_the_interpreter() noexcept {
  struct Walk {
    bool callee_in_module = false;
    bool found = false;
  } walk;
  _Unwind_Backtrace(
      [](_Unwind_Context* context, void* data) -> _Unwind_Reason_Code {
        auto& walk = *static_cast<Walk*>(data);
        const std::uintptr_t address = _Unwind_GetIP(context);
        if (address == 0) return _URC_END_OF_STACK;
        if (walk.callee_in_module && interpreter_text.contains(address)) {
          walk.found = true;
          return _URC_END_OF_STACK;
        }
        walk.callee_in_module = module_text.contains(address);
        return _URC_NO_REASON;
      },
      &walk);
  return walk.found;
}

// The stand-in state of an attachment that makes a new thread state: no finalizing thread's.
PyThreadState* const kNewThreadState = reinterpret_cast<PyThreadState*>(&previous_handler);

[[noreturn]] void park_or_terminate() {
  if (interpreter_ends_this_thread()) park_ended_thread();
  if (previous_handler != nullptr) previous_handler();
  std::abort();
}

}  // namespace

PyThreadState* Entry::before_attaching() noexcept {
  PyThreadState* own = PyGILState_GetThisThreadState();
  return own != nullptr ? own : kNewThreadState;
}

bool interpreter_ends_this_thread() noexcept {
  const PyThreadState* finalizing = tessaro_finalizing_thread_state();
  if (finalizing == nullptr) return false;
  const ThreadMark& mark = thread_mark;
  const std::exception_ptr current = std::current_exception();
  if (current && (mark.handling == nullptr || mark.handling->exception() != current)) return false;
  if (mark.depth == 0 && !called_by_the_interpreter()) return false;  // not inside the module
  // Null once the interpreter has deleted its record of the threads' states (at the end of
  // Py_FinalizeEx, after which the finalizing thread runs nothing of the module's).
  const PyThreadState* entered = mark.state != nullptr ? mark.state : PyGILState_GetThisThreadState();
  return entered != finalizing;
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

void install_exit_parking() noexcept {
  module_text = text_of(reinterpret_cast<const void*>(&install_exit_parking));
  interpreter_text = text_of(reinterpret_cast<const void*>(&PyObject_Call));
  const std::terminate_handler previous = std::set_terminate(&park_or_terminate);
  if (previous != &park_or_terminate) previous_handler = previous;
}

}  // namespace tessaro_python::frame

// OnceCell: a value built once per process under the interpreter lock and handed out unchanged
// afterwards (the module object, each exception class).
//
// The first thread to ask builds the value; a thread asking while another builds waits, without
// the interpreter lock, until the build ends; the building thread asking again (its build needs
// what it is building) is a fault. A build that fails (null with the error set, or a throw)
// leaves the cell empty for the next caller.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <functional>
#include <source_location>
#include <string>

namespace tessaro_python::frame {

class OnceCellBase {
 public:
  constexpr OnceCellBase() noexcept = default;
  OnceCellBase(const OnceCellBase&) = delete;
  OnceCellBase& operator=(const OnceCellBase&) = delete;

 protected:
  void* load() const noexcept { return value_.load(std::memory_order_acquire); }
  // The value, built by `build` unless built already; `reentered` makes the fault's message.
  void* get_or_build(const std::function<void*()>& build, const std::function<std::string()>& reentered,
                     const std::source_location& where);
  // Stores `value` unless the cell holds one; false when it did.
  bool store_if_empty(void* value) noexcept;

 private:
  std::atomic<void*> value_{nullptr};
  bool building_ = false;         // under the cells' mutex
  unsigned long builder_ = 0;     // the building thread, while `building_`
};

template <class T>
class OnceCell : public OnceCellBase {
 public:
  constexpr OnceCell() noexcept = default;

  // The value, or null before it is built: one load.
  T* get() const noexcept { return static_cast<T*>(load()); }

  // The value, built by `build` (returning T*, null with the error set) on the first call. The
  // building thread asking again raises the fault `reentered()`, reported at `where`.
  template <class Build, class Reentered>
  T* get_or_build(Build&& build, Reentered&& reentered,
                  const std::source_location& where = std::source_location::current()) {
    if (T* value = get()) [[likely]] return value;
    return static_cast<T*>(OnceCellBase::get_or_build([&]() -> void* { return build(); },
                                                      [&]() -> std::string { return reentered(); }, where));
  }

  // Takes a value made elsewhere unless the cell holds one; false when it did.
  bool set(T* value) noexcept { return store_if_empty(value); }
};

}  // namespace tessaro_python::frame

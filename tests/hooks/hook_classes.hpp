// Classes of the test-only module, built on the class machinery with signatures of the system's
// own members.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <string>

#include "python/frame/class_state.hpp"
#include "python/frame/py_ref.hpp"

namespace tessaro_hooks {

using tessaro_python::frame::ClassState;

struct HookContent {
  long long value = 0;
  std::size_t length = 0;
};

// PyHook(value=0): subclassable, with methods of every calling form.
struct PyHook {
  using Content = HookContent;
  static ClassState& state() noexcept;
};

// PyControlFlowPlan(name, steps): not subclassable.
struct PlanContent {
  std::string name;
  tessaro_python::frame::PyRef steps;
};
struct PyControlFlowPlan {
  using Content = PlanContent;
  static ClassState& state() noexcept;
};

// PyTransformationPass(*args, **kwargs): subclassable, empty content.
struct Empty {};
struct PyTransformationPass {
  using Content = Empty;
  static ClassState& state() noexcept;
};

// PyFrozen(): read-only, without a borrow flag.
struct PyFrozen {
  using Content = long long;
  static constexpr bool read_only = true;
  static ClassState& state() noexcept;
};

// Classes whose class attributes cannot be made or set.
struct PyBrokenAttribute {
  using Content = Empty;
  static ClassState& state() noexcept;
};
struct PyBrokenDict {
  using Content = Empty;
  static ClassState& state() noexcept;
};

// PyGuarded(value=0): a guarded class whose value sits behind a library reader-writer lock.
struct PyGuarded {
  struct Content;
  static ClassState& state() noexcept;
};
// A guarded class whose class attribute cannot be made.
struct PyGuardedBroken {
  using Content = Empty;
  static ClassState& state() noexcept;
};

// The hook classes the module adds at import, and the broken ones by name.
ClassState* hook_class(const char* name) noexcept;

}  // namespace tessaro_hooks

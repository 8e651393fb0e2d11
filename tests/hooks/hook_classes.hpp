// Classes of the test-only module, built on the class machinery with signatures of the system's
// own members.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <optional>
#include <utility>
#include <string>

#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"

namespace tessaro_hooks {

namespace frame = tessaro_python::frame;
using frame::ClassState;

struct HookContent {
  long long value = 0;
  std::size_t length = 0;
};

// PyHook(value=0): subclassable, with methods of every calling form.
struct PyHook : frame::ClassDef<PyHook, "PyHook", frame::kSubclassable> {
  using Content = HookContent;
  using Constructor = frame::Def<"PyHook(value=0)">;
  static const frame::MemberBlock intrinsic;
};

// PyControlFlowPlan(name, steps): not subclassable.
struct PlanContent {
  std::string name;
  tessaro_python::frame::PyRef steps;
};
struct PyControlFlowPlan : frame::ClassDef<PyControlFlowPlan, "PyControlFlowPlan"> {
  using Content = PlanContent;
  using Constructor = frame::Def<"PyControlFlowPlan(name, steps)">;
};

// PyTransformationPass(*args, **kwargs): subclassable, empty content.
struct Empty {};
struct PyTransformationPass : frame::ClassDef<PyTransformationPass, "PyTransformationPass", frame::kSubclassable> {
  using Content = Empty;
  using Constructor = frame::Def<"PyTransformationPass(*args, **kwargs)">;
};

// PyFrozen(): read-only, without a borrow flag.
struct PyFrozen : frame::ClassDef<PyFrozen, "PyFrozen"> {
  using Content = long long;
  using Constructor = frame::Def<"PyFrozen()">;
  static constexpr bool read_only = true;
};

// Classes whose class attributes cannot be made or set.
struct PyBrokenAttribute
    : frame::ClassDef<PyBrokenAttribute, "PyBrokenAttribute", frame::ClassFlags{.built = frame::BuildTime::FirstUse}> {
  using Content = Empty;
  static const frame::MemberBlock intrinsic;
};
struct PyBrokenDict
    : frame::ClassDef<PyBrokenDict, "PyBrokenDict", frame::ClassFlags{.built = frame::BuildTime::FirstUse}> {
  using Content = Empty;
  static const frame::MemberBlock intrinsic;
};

// PyGuarded(value=0): a guarded class whose value sits behind a library reader-writer lock.
// (Its content is complete in its own source file only, where its state is used.)
struct PyGuarded : frame::ClassDef<PyGuarded, "PyGuarded", frame::kGuarded> {
  struct Content;
  using Constructor = frame::Def<"PyGuarded(value=0)">;
};
// A guarded class whose class attribute cannot be made.
struct PyGuardedBroken : frame::ClassDef<PyGuardedBroken, "PyGuardedBroken",
                      frame::ClassFlags{.guarded = true, .built = frame::BuildTime::FirstUse}> {
  using Content = Empty;
  static const frame::MemberBlock intrinsic;
};

// A converter from a function that fills a value, or fails with the error set.
template <class T, bool (*F)(PyObject*, T&)>
struct Via {
  using Payload = T;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    T value{};
    if (!F(object, value)) return false;
    out.emplace(std::move(value));
    return true;
  }
};

// The hook classes the module adds at import, and the broken ones by name.
ClassState* hook_class(const char* name) noexcept;
// The same for the guarded hook classes.
ClassState* guarded_hook_class(const char* name) noexcept;

// Takes the type of `tessaro._ts`'s timings (made on first use) as the hooks' own. False with the
// error set.
bool adopt_timing_class(PyObject* ts);

}  // namespace tessaro_hooks

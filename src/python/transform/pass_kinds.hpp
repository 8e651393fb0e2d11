// The Python side of each kind of pass (the library's list, transpiler/erased.hpp): the base class
// a pass written in Python derives from, the step of the adapter that runs such a pass behind the
// kind's interface, and what the adapter reads of the pass for its requirements. Everything the
// binding keeps per kind (the base classes' constructors in bases.cpp, the pass union's
// alternatives in pass.cpp, the adapters' reading in adapter.hpp, the module's classes checked in
// classes.cpp) is made from these rows, so a kind added to the library's list is usable from
// Python once it has its row here, and the binding does not build until it has.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <utility>

#include "python/transform/analysis_adapters.hpp"
#include "python/transform/python_pass.hpp"
#include "python/transform/transform.hpp"
#include "transpiler/erased.hpp"
#include "transpiler/step.hpp"

namespace tessaro_python::transform {

// The step of an object of a pass class.
using StepOf = tessaro_transpiler::PipelineStep (*)(PyObject*);

template <tessaro_transpiler::StepKind Kind>
struct PythonPassKind;

// What the adapter reads of a pass object for its requirements: `requires()`, a sequence of
// analysis keys, or nothing (a meta-analysis reads steps, not analysis results).
enum class Requires : bool { Nothing, Read };

template <class BaseClass, StepOf Step, Requires R>
struct PythonPassRow {
  using Base = BaseClass;
  static constexpr StepOf adapter_step = Step;
  static constexpr Requires requirements = R;
};

// One row for each kind, in any order.
template <>
struct PythonPassKind<tessaro_transpiler::StepKind::Transform>
    : PythonPassRow<PyTransformationPass, &transformation_adapter_step, Requires::Read> {};
template <>
struct PythonPassKind<tessaro_transpiler::StepKind::Analysis>
    : PythonPassRow<PyAnalysisPass, &analysis_adapter_step, Requires::Read> {};
template <>
struct PythonPassKind<tessaro_transpiler::StepKind::MetaAnalysis>
    : PythonPassRow<PyMetaAnalysisPass, &meta_analysis_adapter_step, Requires::Nothing> {};
template <>
struct PythonPassKind<tessaro_transpiler::StepKind::ControlFlow>
    : PythonPassRow<PyControlFlowPass, &control_flow_adapter_step, Requires::Read> {};
template <>
struct PythonPassKind<tessaro_transpiler::StepKind::Composite>
    : PythonPassRow<PyCompositePass, &composite_adapter_step, Requires::Read> {};

template <tessaro_transpiler::StepKind Kind>
concept HasPythonPass = requires {
  typename PythonPassKind<Kind>::Base;
  { PythonPassKind<Kind>::adapter_step } -> std::convertible_to<StepOf>;
  { PythonPassKind<Kind>::requirements } -> std::convertible_to<Requires>;
};

namespace pass_kinds_detail {
template <std::size_t... I>
constexpr bool every_kind_has_its_row(std::index_sequence<I...>) {
  return (HasPythonPass<static_cast<tessaro_transpiler::StepKind>(I)> && ...);
}
}  // namespace pass_kinds_detail

static_assert(pass_kinds_detail::every_kind_has_its_row(std::make_index_sequence<tessaro_transpiler::kNumPassKinds>{}),
              "each kind of pass has its Python base class, adapter and requirements: a row of PythonPassKind");

// `PythonPassesIn<F, K...>::type` is `F<PythonPassKind<K>...>`, the kinds in an order of the
// caller's choosing, which names every kind once.
template <tessaro_transpiler::StepKind... Kinds>
constexpr bool names_every_kind_once() {
  std::array<bool, tessaro_transpiler::kNumPassKinds> named{};
  for (const tessaro_transpiler::StepKind kind : {Kinds...}) {
    const auto at = static_cast<std::size_t>(kind);
    if (at >= named.size() || named[at]) return false;
    named[at] = true;
  }
  return sizeof...(Kinds) == named.size();
}
template <template <class...> class F, tessaro_transpiler::StepKind... Kinds>
struct PythonPassesIn {
  static_assert(names_every_kind_once<Kinds...>(), "the order names every kind of pass once");
  using type = F<PythonPassKind<Kinds>...>;
};

// `PythonPassKinds<F>` is `F<PythonPassKind<Transform>, ...>`, over the kinds in the library's order.
template <template <class...> class F, class = std::make_index_sequence<tessaro_transpiler::kNumPassKinds>>
struct WithPythonPassKinds;
template <template <class...> class F, std::size_t... I>
struct WithPythonPassKinds<F, std::index_sequence<I...>>
    : PythonPassesIn<F, static_cast<tessaro_transpiler::StepKind>(I)...> {};
template <template <class...> class F>
using PythonPassKinds = typename WithPythonPassKinds<F>::type;

}  // namespace tessaro_python::transform

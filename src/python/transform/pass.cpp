#include "python/transform/pass.hpp"

#include <string>
#include <utility>

#include "error/error.hpp"
#include "error/fault.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/object.hpp"
#include "python/transform/adapter.hpp"

namespace tessaro_python::transform {
namespace {

using Alternative = PyPass::Alternative;

// The classes of the alternatives before `Invalid`, in their order. A class that holds no content
// yet has no objects to match.
template <class... D>
struct ClassList {
  // The alternative of the first class that `object` is an instance of.
  static std::optional<Alternative> match(PyObject* object) {
    std::uint8_t at = 0;
    if ((matches_at<D>(object, at) || ...)) return Alternative{at};
    return std::nullopt;
  }

  template <class C>
  static bool matches_at(PyObject* object, std::uint8_t& at) {
    if constexpr (requires { typename C::Content; }) {
      if (frame::Class<C>::is_instance(object)) return true;
    }
    ++at;
    return false;
  }
};

using PassClasses =
    ClassList<PyCheckModelSpecsAnalysis, PyMaxBiasAnalysis, PyMinValueForConstraintAnalysis, PySpecsAnalysis,
              PyBinarySpinPass, PyChangeSensePass, PyEqualityConstraintsToQuadraticPenaltyPass, PyGeToLeConstraintsPass,
              PyIntegerToBinaryPass, PyLeToEqConstraintsPass, PyReduceInvertedBinaryPass, PyIfElsePass,
              PyToBinaryMinimizationPipeline, PyToUnconstrainedBinaryPipeline, PyPipeline, PyControlFlowPass,
              PyTransformationPass, PyAnalysisPass, PyMetaAnalysisPass, PyCompositePass>;

// The step of a built-in pass or analysis object: a copy of its library value under a shared
// borrow.
template <class D>
PipelineStep builtin_step(PyObject* object) {
  frame::SharedRef<D> pass(object);
  if (!pass) errors::throw_pending();
  return tessaro_transform::into_step(typename D::Content(*pass));
}

// A ready-made pipeline never changes, so its objects are read without a borrow.
template <class D>
PipelineStep ready_made_step(PyObject* object) {
  return PipelineStep::from(frame::Class<D>::content(object));
}

// The text of `attribute` of `object` when it is a str (`str()` of it when `convert`), else
// "<unknown>"; no error stays set.
frame::PyRef text_of(PyObject* object, const char* attribute, bool convert) {
  frame::PyRef value;
  if (object != nullptr) value = frame::PyRef::steal(PyObject_GetAttrString(object, attribute));
  if (value && convert) value = frame::PyRef::steal(PyObject_Str(value.get()));
  if (!value || !PyUnicode_Check(value.get())) {
    PyErr_Clear();
    return frame::PyRef::steal(PyUnicode_FromString("<unknown>"));
  }
  return value;
}

[[noreturn]] void raise_invalid_pass(PyObject* object) {
  frame::PyRef name = text_of(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__name__", true);
  frame::PyRef cls = frame::PyRef::steal(PyObject_GetAttrString(object, "__class__"));
  PyErr_Clear();
  frame::PyRef module = text_of(cls.get(), "__module__", false);
  if (name && module) {
    PyErr_Format(PyExc_TypeError,
                 "Invalid pass object of type '%U.%U'. Expected \nPass/AnalysisPass/TransformationPass/ControlFlowPass.",
                 module.get(), name.get());
  }
  errors::throw_pending();
}

[[noreturn]] void cannot_convert(const char* kind, std::string_view name) {
  throw tessaro_error::TessaroError(
      tessaro_error::ErrorKind::Compilation,
      "cannot convert " + std::string(kind) + " pass '" + std::string(name) + "' to a python pass.");
}

// A new object of the class in `D...` whose library type the step's pass is, else null.
template <class... D>
struct ObjectOf {
  static frame::PyRef make(const tessaro_transpiler::AnyRef& pass) {
    frame::PyRef made;
    bool found = false;
    (
        [&] {
          if (found) return;
          if (const auto* value = pass.downcast<typename D::Content>()) {
            found = true;
            made = frame::PyRef::steal(frame::Class<D>::create(*value));
            if (!made) errors::throw_pending();
          }
        }(),
        ...);
    return made;
  }
};

using TransformationObjects =
    ObjectOf<PyBinarySpinPass, PyChangeSensePass, PyEqualityConstraintsToQuadraticPenaltyPass,
             PyGeToLeConstraintsPass, PyIntegerToBinaryPass, PyLeToEqConstraintsPass, PyReduceInvertedBinaryPass>;
using AnalysisObjects =
    ObjectOf<PyCheckModelSpecsAnalysis, PyMaxBiasAnalysis, PyMinValueForConstraintAnalysis, PySpecsAnalysis>;

}  // namespace

PyPass PyPass::extract(PyObject* object) {
  frame::PyRef held = frame::PyRef::borrow(object);
  std::optional<Alternative> found = PassClasses::match(object);
  if (found == Alternative::Pipeline) {
    // Taken by value under a shared borrow; one that cannot be borrowed matches nothing later.
    std::optional<Pipeline> pipeline;
    if (args::Instance<PyPipeline>::match(object, pipeline)) {
      return PyPass(Alternative::Pipeline, std::move(held), std::move(pipeline));
    }
    found.reset();
  }
  return PyPass(found.value_or(Alternative::Invalid), std::move(held), std::nullopt);
}

PipelineStep PyPass::into_step() const {
  PyObject* object = object_.get();
  switch (alternative_) {
    case Alternative::PyCheckModelSpecsAnalysis: return builtin_step<PyCheckModelSpecsAnalysis>(object);
    case Alternative::PyMaxBiasAnalysis: return builtin_step<PyMaxBiasAnalysis>(object);
    case Alternative::PyMinValueForConstraintAnalysis: return builtin_step<PyMinValueForConstraintAnalysis>(object);
    case Alternative::PySpecsAnalysis: return builtin_step<PySpecsAnalysis>(object);
    case Alternative::PyBinarySpinPass: return builtin_step<PyBinarySpinPass>(object);
    case Alternative::PyChangeSensePass: return builtin_step<PyChangeSensePass>(object);
    case Alternative::PyEqualityConstraintsToQuadraticPenaltyPass:
      return builtin_step<PyEqualityConstraintsToQuadraticPenaltyPass>(object);
    case Alternative::PyGeToLeConstraintsPass: return builtin_step<PyGeToLeConstraintsPass>(object);
    case Alternative::PyIntegerToBinaryPass: return builtin_step<PyIntegerToBinaryPass>(object);
    case Alternative::PyLeToEqConstraintsPass: return builtin_step<PyLeToEqConstraintsPass>(object);
    case Alternative::PyReduceInvertedBinaryPass: return builtin_step<PyReduceInvertedBinaryPass>(object);
    case Alternative::ToBinaryMin: return ready_made_step<PyToBinaryMinimizationPipeline>(object);
    case Alternative::ToUnconsBin: return ready_made_step<PyToUnconstrainedBinaryPipeline>(object);
    case Alternative::Pipeline: return PipelineStep::from(*pipeline_);
    case Alternative::CustomTransformation: return transformation_adapter_step(object);
    case Alternative::CustomComposite: return composite_adapter_step(object);
    case Alternative::Invalid: raise_invalid_pass(object);
    case Alternative::PyIfElsePass:
    case Alternative::CustomControlFlow:
    case Alternative::CustomAnalysis:
    case Alternative::CustomMetaAnalysis:
      break;
  }
  tessaro_error::raise_fault("a pass alternative without content was matched");
}

std::vector<PipelineStep> into_steps(const std::vector<PyPass>& passes) {
  std::vector<PipelineStep> steps;
  steps.reserve(passes.size());
  for (const PyPass& pass : passes) steps.push_back(pass.into_step());
  return steps;
}

std::vector<PipelineStep> into_steps(PipelineOrPassVec::Payload steps) {
  if (auto* pipeline = std::get_if<0>(&steps)) return pipeline->steps();
  return into_steps(std::get<1>(steps));
}

frame::PyRef pipeline_step_to_pypass(const PipelineStep& step) {
  using tessaro_transpiler::StepKind;
  if (PyObject* object = python_pass_object(step)) return frame::PyRef::borrow(object);
  const PipelineStep::Handle& handle = step.handle();
  switch (step.kind()) {
    case StepKind::Transform: {
      const auto& pass = *std::get<0>(handle);
      if (frame::PyRef made = TransformationObjects::make(pass.as_any())) return made;
      cannot_convert("transformation", pass.name());
    }
    case StepKind::Analysis: {
      const auto& pass = *std::get<1>(handle);
      if (frame::PyRef made = AnalysisObjects::make(pass.as_any())) return made;
      cannot_convert("analysis", pass.name());
    }
    case StepKind::MetaAnalysis: cannot_convert("meta-analysis", std::get<2>(handle)->name());
    case StepKind::ControlFlow: cannot_convert("control-flow", std::get<3>(handle)->name());
    case StepKind::Composite: cannot_convert("composite", std::get<4>(handle)->name());
    case StepKind::Pipeline: {
      frame::PyRef made = frame::PyRef::steal(frame::Class<PyPipeline>::create(*std::get<5>(handle)));
      if (!made) errors::throw_pending();
      return made;
    }
  }
  tessaro_error::raise_fault("a step of no kind");
}

frame::PyRef FromSteps::to_pypasses(std::span<const PipelineStep> steps) {
  frame::PyRef list = frame::PyRef::steal(PyList_New(static_cast<Py_ssize_t>(steps.size())));
  if (!list) errors::throw_pending();
  Py_ssize_t at = 0;
  for (const PipelineStep& step : steps) PyList_SET_ITEM(list.get(), at++, pipeline_step_to_pypass(step).release());
  return list;
}

}  // namespace tessaro_python::transform

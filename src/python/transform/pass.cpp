#include "python/transform/pass.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "error/error.hpp"
#include "error/fault.hpp"
#include "python/classes.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/into_python.hpp"
#include "python/frame/object.hpp"
#include "python/frame/python_errors.hpp"
#include "python/transform/adapter.hpp"
#include "python/transform/pass_kinds.hpp"
#include "types/excerpt.hpp"

namespace tessaro_python::transform {
namespace {

// The step of a built-in pass, analysis or if-else object: a copy of its library value under a
// shared borrow (an if-else copy shares its condition).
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

// One alternative: the class it takes and the step of an object of it (none for `PyPipeline`,
// whose step is the copy taken when it matched).
template <class D, StepOf Step>
struct Alt {
  using Class = D;
  static constexpr StepOf step = Step;
};

// The alternatives before `Invalid`, in their order.
template <class... A>
struct Alternatives {
  static constexpr std::size_t size = sizeof...(A);
  static_assert(size < 255, "an alternative's position fits its byte, `Invalid` included");

  // The position of the first class that `object` is an instance of, `size` (`Invalid`) when none
  // is. A class that holds no content yet has no objects to match.
  static std::uint8_t match(PyObject* object) {
    std::uint8_t at = 0;
    (void)((matches<typename A::Class>(object) || (++at, false)) || ...);
    return at;
  }

  template <class C>
  static bool matches(PyObject* object) {
    if constexpr (requires { typename C::Content; }) {
      return frame::Class<C>::is_instance(object);
    } else {
      return false;
    }
  }

  template <class C>
  static constexpr std::uint8_t position = [] {
    std::uint8_t at = 0;
    (void)((std::is_same_v<typename A::Class, C> || (++at, false)) || ...);
    return at;
  }();

  static constexpr std::array<StepOf, size> steps{A::step...};
};

template <class... A, class... B>
Alternatives<A..., B...> operator+(Alternatives<A...>, Alternatives<B...>);

template <class... D>
using Builtin = Alternatives<Alt<D, &builtin_step<D>>...>;

// The base classes of Python-written passes in the union's order: an object of a Python class
// deriving from several of them is a pass of the first.
template <class... Kind>
using PythonWrittenIn = Alternatives<Alt<typename Kind::Base, Kind::adapter_step>...>;
using tessaro_transpiler::StepKind;
using PythonWritten = PythonPassesIn<PythonWrittenIn, StepKind::ControlFlow, StepKind::Transform, StepKind::Analysis,
                                     StepKind::MetaAnalysis, StepKind::Composite>::type;

using PassAlternatives = decltype(
    Builtin<PyCheckModelSpecsAnalysis, PyMaxBiasAnalysis, PyMinValueForConstraintAnalysis, PySpecsAnalysis>{} +
    TransformationClasses<Builtin>{} +
    Alternatives<Alt<PyIfElsePass, &builtin_step<PyIfElsePass>>,
                 Alt<PyToBinaryMinimizationPipeline, &ready_made_step<PyToBinaryMinimizationPipeline>>,
                 Alt<PyToUnconstrainedBinaryPipeline, &ready_made_step<PyToUnconstrainedBinaryPipeline>>,
                 Alt<PyPipeline, nullptr>>{} +
    PythonWritten{});

constexpr std::uint8_t kPipeline = PassAlternatives::position<PyPipeline>;
constexpr std::uint8_t kInvalid = PassAlternatives::size;

// The text of `attribute` of `object` when it is a str (`str()` of it when `convert`), else (and
// for a text that does not encode as UTF-8) "<unknown>"; no error stays set.
std::string text_of(PyObject* object, const char* attribute, bool convert) {
  frame::PyRef value;
  if (object != nullptr) {
    value = frame::PyRef::steal(frame::python_code::get_attr_string(object, attribute));
  }
  if (!value || (!convert && !PyUnicode_Check(value.get()))) {
    PyErr_Clear();
    return "<unknown>";
  }
  const auto same = [](PyObject* text) { return Py_NewRef(text); };
  return frame::object_text(value.get(), convert ? frame::python_code::str : +same, "<unknown>");
}

[[noreturn]] void raise_invalid_pass(PyObject* object) {
  const std::string name = text_of(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__name__", true);
  frame::PyRef cls =
      frame::PyRef::steal(frame::python_code::get_attr_string(object, "__class__"));
  PyErr_Clear();
  const std::string module = text_of(cls.get(), "__module__", false);
  throw errors::PythonException(PyExc_TypeError,
                                "Invalid pass object of type '" + tessaro_types::excerpt(module + "." + name) +
                                    "'. Expected \nPass/AnalysisPass/TransformationPass/ControlFlowPass.");
}

[[noreturn]] void cannot_convert(std::string_view kind, std::string_view name) {
  throw tessaro_error::TessaroError(
      tessaro_error::ErrorKind::Compilation,
      "cannot convert " + std::string(kind) + " pass '" + tessaro_types::excerpt(name) + "' to a python pass.");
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

using TransformationObjects = TransformationClasses<ObjectOf>;
using AnalysisObjects =
    ObjectOf<PyCheckModelSpecsAnalysis, PyMaxBiasAnalysis, PyMinValueForConstraintAnalysis, PySpecsAnalysis>;

// The classes a pass of each kind may be made back into; a kind without any has no Python form.
struct NoObjects {
  static frame::PyRef make(const tessaro_transpiler::AnyRef&) { return {}; }
};
template <class Interface>
struct ObjectsOf : std::type_identity<NoObjects> {};
template <>
struct ObjectsOf<tessaro_transpiler::ErasedTransformPass> : std::type_identity<TransformationObjects> {};
template <>
struct ObjectsOf<tessaro_transpiler::ErasedAnalysisPass> : std::type_identity<AnalysisObjects> {};
template <>
struct ObjectsOf<tessaro_transpiler::ErasedControlFlowPass> : std::type_identity<ObjectOf<PyIfElsePass>> {};

}  // namespace

PyPass PyPass::extract(PyObject* object) {
  frame::PyRef held = frame::PyRef::borrow(object);
  const Alternative found = PassAlternatives::match(object);
  if (found == kPipeline) {
    // Taken by value under a shared borrow; one that cannot be borrowed matches nothing later.
    std::optional<Pipeline> pipeline;
    if (args::Instance<PyPipeline>::match(object, pipeline)) {
      return PyPass(found, std::move(held), std::move(pipeline));
    }
    return PyPass(kInvalid, std::move(held), std::nullopt);
  }
  return PyPass(found, std::move(held), std::nullopt);
}

PipelineStep PyPass::into_step() const {
  if (alternative_ == kPipeline) return PipelineStep::from(*pipeline_);
  if (alternative_ == kInvalid) raise_invalid_pass(object_.get());
  return PassAlternatives::steps[alternative_](object_.get());
}

std::vector<PipelineStep> into_steps(const std::vector<PyPass>& passes) {
  std::vector<PipelineStep> steps;
  steps.reserve(passes.size());
  for (const PyPass& pass : passes) steps.push_back(pass.into_step());
  return steps;
}

std::vector<PipelineStep> into_steps(PipelineOrPassVec::Payload steps) {
  if (auto* pipeline = std::get_if<Pipeline>(&steps)) return pipeline->steps();
  return into_steps(std::get<std::vector<PyPass>>(steps));
}

frame::PyRef pipeline_step_to_pypass(const PipelineStep& step) {
  if (PyObject* object = python_pass_object(step)) return frame::PyRef::borrow(object);
  return std::visit(tessaro_transpiler::Overloaded{
                        [](const std::shared_ptr<const Pipeline>& pipeline) {
                          frame::PyRef made = frame::PyRef::steal(frame::Class<PyPipeline>::create(*pipeline));
                          if (!made) errors::throw_pending();
                          return made;
                        },
                        []<class Interface>(const std::shared_ptr<const Interface>& pass) {
                          if (frame::PyRef made = ObjectsOf<Interface>::type::make(pass->as_any())) return made;
                          cannot_convert(tessaro_transpiler::pass_kind(tessaro_transpiler::StepKindOf<Interface>::value).word,
                                         pass->name());
                        },
                    },
                    step.handle());
}

frame::PyRef FromSteps::to_pypasses(std::span<const PipelineStep> steps) {
  frame::PyRef list = frame::PyRef::steal(PyList_New(static_cast<Py_ssize_t>(steps.size())));
  if (!list) errors::throw_pending();
  Py_ssize_t at = 0;
  for (const PipelineStep& step : steps) PyList_SET_ITEM(list.get(), at++, pipeline_step_to_pypass(step).release());
  return list;
}

}  // namespace tessaro_python::transform

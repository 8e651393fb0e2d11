// The members that the seven built-in transformation classes share: `name()`, `requires()`,
// `invalidates()`, `forward(model, ctx)`, the class method `backward(artifact, solution)` and str()
// "⚙️ {name}". A class is its library pass held by value; its source file declares the
// constructor, its getters and one `TransformationMembers<D>` block (the artifacts are of the
// class's `Artifact`).
//
// `forward` runs the library pass on a plain copy of the model (taken under the model's read lock,
// released before the pass runs) that shares the model's environment, reading the context under a
// shared borrow; it keeps the variables it replaces in that environment, since the input model
// still uses them. It returns (a new `PyModel` with empty metadata, a new artifact object).
// `backward` copies the solution under its read lock and maps the copy (a pass whose artifact
// holds nothing returns the copy as it is), still under the lock; the result is a new
// `PySolution`. None of these members runs guarded.
#pragma once

#include <string>
#include <utility>

#include "python/args/adapter.hpp"
#include "python/frame/bind.hpp"
#include "python/model/model.hpp"
#include "python/sol/sol.hpp"
#include "python/transform/builtin/pass_members.hpp"
#include "python/transform/transform.hpp"

namespace tessaro_python::transform {

template <class D>
struct Transformation {
  using Content = typename D::Content;
  using Artifact = typename D::Artifact;
  static_assert(std::is_same_v<typename Content::artifact_type, typename Artifact::Content>,
                "the artifact class holds the pass's artifact");

  static std::string str(const Content& pass) {
    return tessaro_transpiler::pass_display(tessaro_transpiler::StepKind::Transform, pass.name());
  }

  // Forward with the replaced variables kept, where the pass can remove them.
  static typename Content::artifact_type run(const Content& pass, tessaro_core::Model& model,
                                             const tessaro_transpiler::PassContext& context) {
    if constexpr (requires { pass.forward(model, context, true); }) {
      return pass.forward(model, context, true);
    } else {
      return pass.forward(model, context);
    }
  }

  static PyObject* forward(const Content& pass, model::ModelContent copy, PyObject* ctx) {
    frame::SharedRef<PyPassContext> cache(ctx);
    if (!cache) return nullptr;
    typename Content::artifact_type artifact = [&] {
      const model::ModelWrite held = copy.cell.write();
      return run(pass, *held, tessaro_transpiler::PassContext(*cache));
    }();
    frame::PyRef model_object = frame::PyRef::steal(frame::to_python(std::move(copy)));
    if (!model_object) return nullptr;
    frame::PyRef artifact_object = frame::PyRef::steal(frame::Class<Artifact>::create(std::move(artifact)));
    if (!artifact_object) return nullptr;
    return PyTuple_Pack(2, model_object.get(), artifact_object.get());
  }

  static sol::SolutionCell backward(PyObject*, PyObject* artifact, sol::SolutionCell solution) {
    const auto held = solution.read();
    tessaro_core::solution::Solution copy = *held;
    if constexpr (tessaro_transform::kHasArtifactData<Content>) {
      return sol::SolutionCell(Content::backward(frame::Class<Artifact>::content(artifact), std::move(copy)));
    } else {
      return sol::SolutionCell(std::move(copy));
    }
  }
};

template <class D>
using TransformationMembers =
    frame::Block<D, frame::Method<"name($self)", &PassIdentity<D>::name>,
                 frame::Method<"requires($self)", &PassIdentity<D>::requires_>,
                 frame::Method<"invalidates($self)", &PassIdentity<D>::invalidates>,
                 frame::Method<"forward($self, model, ctx)", &Transformation<D>::forward, PassModel,
                               args::InstanceObject<PyPassContext>>,
                 frame::Method<"backward($cls, artifact, solution)", &Transformation<D>::backward,
                               args::InstanceObject<typename D::Artifact>, args::Instance<sol::PySolution>>,
                 frame::Slot<Py_tp_str, &Transformation<D>::str>>;

}  // namespace tessaro_python::transform

// `PyIfElsePass(condition, then, otherwise, name)`: the library's if-else pass with a Python
// callable as its condition. `name()` and the key lists are new values on every call, `run(model,
// ctx)` evaluates the pass directly into a new `PyControlFlowPlan`, str() is the library's tree.
// Nothing here runs guarded.
//
// The condition is called with no lock held: `run` copies its model argument under the model's
// read lock and releases it, and the condition gets a further copy of its own.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/args/adapter.hpp"
#include "python/args/boolean.hpp"
#include "python/args/elementary.hpp"
#include "python/classes.hpp"
#include "python/frame/frame.hpp"
#include "python/model/model.hpp"
#include "python/transform/adapter.hpp"
#include "python/transform/builtin/pass_members.hpp"
#include "python/transform/context.hpp"
#include "python/transform/pass.hpp"
#include "python/transform/references.hpp"

namespace tessaro_python::transform {
namespace {

using tessaro_core::Model;
using tessaro_transform::control_flow::ifelse::ConditionPredicate;
using tessaro_transform::control_flow::ifelse::IfElsePass;
using tessaro_transpiler::AnalysisManager;
using tessaro_transpiler::ControlFlowBranch;
using tessaro_transpiler::PassContext;

// The condition of a pass made from Python: one strong reference to the callable, shared by every
// copy of the pass. Each evaluation calls it with a new `PyModel` over a copy of the model (its
// environment shared) and a new `PyPassContext` over a copy of the map; the answer must be a bool
// or a NumPy boolean ("'{}' object cannot be converted to 'PyBool'" otherwise). Every failure is the exception carried by Internal "{type}: {text}". The
// collector sees the callable through the condition's only handle (references.hpp).
class PyCondition final : public ConditionPredicate, public frame::ReferenceHolder {
 public:
  explicit PyCondition(PyObject* callable) : callable_(frame::PyRef::borrow(callable)) {}

  bool eval(const Model& model, const PassContext& context) const override {
    const errors::Attached attached;
    const frame::PyRef verdict = call_with_model(callable_.get(), model, context.manager());
    std::optional<bool> truth;
    if (!args::BoolScalarOf<frame::Mismatch::Conversion>::extract(verdict.get(), truth)) throw_pass_failure();
    return *truth;
  }
  int traverse(frame::Visitor visit) const noexcept override { return visit(callable_.get()); }

 private:
  HeldObject callable_;
};

// The branches are converted in order, the first failure ending the construction; the library
// pass takes its default number last, so a failed construction leaves the counter alone.
IfElsePass new_if_else(PyObject* condition, PipelineOrPassVec::Payload then, PipelineOrPassVec::Payload otherwise,
                       std::optional<std::string> name) {
  auto predicate = std::make_shared<const PyCondition>(condition);
  std::vector<PipelineStep> then_steps = into_steps(std::move(then));
  std::vector<PipelineStep> else_steps = into_steps(std::move(otherwise));
  return IfElsePass(std::move(predicate), std::move(then_steps), std::move(else_steps), std::move(name));
}

ControlFlowBranch run(const IfElsePass& pass, Model model, AnalysisManager context) {
  return pass.run(model, PassContext(context));
}

std::string display(const IfElsePass& pass) { return pass.display(); }

// `model` of `run`: a `PyModel` or an object of a subclass (no `_m` attribute), copied under its
// read lock.
using CopiedModel = args::Adapter<model::PyModel, "", "", &model::copy_model>;
using Identity = PassIdentity<PyIfElsePass>;

// Blocks gather in the reverse of their registration: the constructor first.
const frame::Block<PyIfElsePass, frame::Method<"name($self)", &Identity::name>,
                   frame::Method<"requires($self)", &Identity::requires_>,
                   frame::Method<"provides($self)", &Identity::provides>,
                   frame::Method<"invalidates($self)", &Identity::invalidates>,
                   frame::Method<"run($self, model, ctx)", &run, CopiedModel, args::Instance<PyPassContext>>,
                   frame::Slot<Py_tp_str, &display>>
    members_block;
const frame::Block<PyIfElsePass, frame::Constructor<&new_if_else, frame::Object, PipelineOrPassVec, PipelineOrPassVec,
                                                    frame::OrNone<args::Str>>>
    creation_block;

}  // namespace

int PyIfElsePass::traverse(const IfElsePass& pass, frame::Visitor visit) noexcept { return traverse_if_else(pass, visit); }
IfElsePass PyIfElsePass::clear(IfElsePass& pass) {
  IfElsePass cleared(std::make_shared<const PyCondition>(Py_None), {}, {}, std::string(pass.name()));
  return std::exchange(pass, std::move(cleared));
}

}  // namespace tessaro_python::transform

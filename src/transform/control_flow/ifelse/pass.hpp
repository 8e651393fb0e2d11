// IfElsePass: the built-in control-flow pass. When a run reaches it, a condition over the model
// and the analysis results so far chooses one of two step lists, which the manager then runs as a
// nested list recorded under the branch's name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "transform/frame.hpp"
#include "transpiler/erased.hpp"
#include "transpiler/step.hpp"

namespace tessaro_transform::control_flow::ifelse {

using tessaro_transpiler::ControlFlowBranch;

// The question an if-else pass asks; a failure is a TessaroError thrown by `eval`.
class ConditionPredicate {
 public:
  virtual bool eval(const Model& model, const PassContext& context) const = 0;
  virtual ~ConditionPredicate() = default;
};

// Complete once made and never changed: a pass can run any number of times and be shared between
// pipelines.
class IfElsePass final : public tessaro_transpiler::ComposedDisplay {
 public:
  // The three key lists are the unions of both branches' key sets (collect_*), in ascending byte
  // order, each key once: a key that a branch requires stays required though an earlier step of
  // that branch provides it. Without a name the pass is "if-else-{n}", n taken from one
  // process-wide counter (0 first) that named passes leave alone. The steps share their passes
  // with the caller's lists. A null condition is a fault.
  IfElsePass(std::shared_ptr<const ConditionPredicate> condition, std::vector<PipelineStep> then,
             std::vector<PipelineStep> otherwise, std::optional<std::string> name = std::nullopt);

  std::string_view name() const noexcept { return name_; }
  const std::vector<PipelineStep>& then() const noexcept { return then_; }
  const std::vector<PipelineStep>& otherwise() const noexcept { return otherwise_; }
  std::span<const std::string> requires_() const noexcept { return required_; }
  std::span<const std::string> invalidates() const noexcept { return invalidates_; }
  std::span<const std::string> provides() const noexcept { return provides_; }
  const std::shared_ptr<const ConditionPredicate>& condition() const noexcept { return condition_; }

  // "{name}-then" and a copy of the then steps when the condition holds, else "{name}-else" and
  // the otherwise steps; the copies share the passes. The condition's error is thrown unchanged.
  ControlFlowBranch run(const Model& model, const PassContext& context) const;

  // "❔ {name} (empty)" when both branches are empty; otherwise the two branches side by side as a
  // small tree under a head line (several lines, no line feed after the last). Made by the text
  // walk of the step lists, which gives `compose_display` the branches' texts.
  std::string display() const { return tessaro_transpiler::display_composed(*this); }
  std::vector<std::span<const PipelineStep>> display_parts() const override { return {then_, otherwise_}; }
  std::string compose_display(std::span<const std::string> parts) const override;

 private:
  std::string name_;
  std::vector<PipelineStep> then_;
  std::vector<PipelineStep> otherwise_;
  std::vector<std::string> required_;
  std::vector<std::string> invalidates_;
  std::vector<std::string> provides_;
  std::shared_ptr<const ConditionPredicate> condition_;
};

}  // namespace tessaro_transform::control_flow::ifelse

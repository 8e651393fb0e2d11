// PipelineStep: one shared, type-erased step of a step list; and what applies to a list of steps:
// its indented text (DisplaySteps) and its analysis-key sets (PipelineStepMethods).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "transpiler/erased.hpp"

namespace tessaro_transpiler {

class Pipeline;

// Analysis keys in ascending order of their UTF-8 bytes, each once.
using KeySet = std::set<std::string>;

// The kinds of step, in their fixed order.
enum class StepKind : std::uint8_t { Transform, Analysis, MetaAnalysis, ControlFlow, Composite, Pipeline };

// A step shares its pass (or pipeline) with every copy of it; the pass is never changed through a
// step and lives as long as any step holds it. A step never holds null: making one is a fault.
class PipelineStep {
 public:
  using Handle = std::variant<std::shared_ptr<const ErasedTransformPass>, std::shared_ptr<const ErasedAnalysisPass>,
                              std::shared_ptr<const ErasedMetaAnalysisPass>,
                              std::shared_ptr<const ErasedControlFlowPass>, std::shared_ptr<const ErasedCompositePass>,
                              std::shared_ptr<const Pipeline>>;

  explicit PipelineStep(std::shared_ptr<const ErasedTransformPass> pass);
  explicit PipelineStep(std::shared_ptr<const ErasedAnalysisPass> pass);
  explicit PipelineStep(std::shared_ptr<const ErasedMetaAnalysisPass> pass);
  explicit PipelineStep(std::shared_ptr<const ErasedControlFlowPass> pass);
  explicit PipelineStep(std::shared_ptr<const ErasedCompositePass> pass);
  explicit PipelineStep(std::shared_ptr<const Pipeline> pipeline);

  // A Pipeline step holding `pipeline` behind a new shared handle.
  static PipelineStep from(Pipeline pipeline);

  StepKind kind() const noexcept { return static_cast<StepKind>(handle_.index()); }
  // Alternatives in the order of StepKind.
  const Handle& handle() const noexcept { return handle_; }

  std::string display() const { return idisplay(0); }
  std::string idisplay(std::size_t indent) const;

 private:
  Handle handle_;
};

// The text of a step list: each step's idisplay(indent), joined by single line feeds.
class DisplaySteps {
 public:
  // An owned list converts to the span it holds.
  explicit DisplaySteps(std::span<const PipelineStep> steps) noexcept : steps_(steps) {}

  std::string display() const { return idisplay(0); }
  std::string idisplay(std::size_t indent) const;

 private:
  std::span<const PipelineStep> steps_;
};

// The analysis keys a step list provides, requires and invalidates: the union over its steps,
// nested pipelines walked into the same set. Names of passes are never reported.
class PipelineStepMethods {
 public:
  explicit PipelineStepMethods(std::span<const PipelineStep> steps) noexcept : steps_(steps) {}

  KeySet collect_provides() const;
  KeySet collect_requires() const;
  KeySet collect_invalidates() const;

 private:
  std::span<const PipelineStep> steps_;
};

}  // namespace tessaro_transpiler

// The erased pass interfaces: how the framework holds and calls a pass of each kind, whatever its
// concrete type (a built-in pass, a pass written in Python behind its adapter, a test's pass).
//
// Each kind is an interface of its own. The virtual operations are declared in a fixed order per
// kind, which is also the order of their slots; the destructor comes last. Accessors return views
// of texts the pass owns (callers copy what they keep). Every `run` reports failure by throwing a
// TessaroError, which the manager passes on unchanged.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "transpiler/analysis.hpp"
#include "transpiler/any_ref.hpp"
#include "transpiler/artifact.hpp"

namespace tessaro_transpiler {

using tessaro_core::Model;

// Completed by transpiler/step.hpp, which callers of ErasedMetaAnalysisPass::run and
// ErasedControlFlowPass::run include.
class PipelineStep;
class ComposedDisplay;

// `indent` spaces, then `text`: further lines of a multi-line text are not indented.
std::string indent_text(std::size_t indent, std::string_view text);

// The indented text of a pass: its `display` text after `indent` spaces.
template <class Pass>
class IndentDisplay {
 public:
  std::string idisplay(std::size_t indent) const {
    return indent_text(indent, static_cast<const Pass&>(*this).display());
  }
};

// The choice of a control-flow pass: the branch's name and the steps that run next.
struct ControlFlowBranch {
  std::string name;
  std::vector<PipelineStep> steps;
};

class ErasedTransformPass : public IndentDisplay<ErasedTransformPass> {
 public:
  virtual std::string_view id() const = 0;
  virtual std::string_view name() const = 0;
  virtual std::span<const std::string> requires_() const = 0;
  virtual std::span<const std::string> invalidates() const = 0;
  // Changes the model in place; a pass may also replace it whole.
  virtual ErasedArtifact run(Model& model, const PassContext& context) const = 0;
  virtual std::string display() const = 0;
  virtual AnyRef as_any() const = 0;
  virtual ~ErasedTransformPass() = default;
};

class ErasedAnalysisPass : public IndentDisplay<ErasedAnalysisPass> {
 public:
  virtual std::string_view name() const = 0;
  virtual std::string_view key() const = 0;
  virtual std::span<const std::string> requires_() const = 0;
  // Stores the result in `cache` under `key`(); `context` shows the results from before the step.
  virtual void run(const Model& model, const PassContext& context, AnalysisManager& cache) const = 0;
  virtual std::string display() const = 0;
  virtual AnyRef as_any() const = 0;
  virtual ~ErasedAnalysisPass() = default;
};

class ErasedMetaAnalysisPass : public IndentDisplay<ErasedMetaAnalysisPass> {
 public:
  virtual std::string_view name() const = 0;
  virtual std::string_view key() const = 0;
  // `steps` starts with this pass's own step; the result goes into `cache` under `key`().
  virtual void run(std::span<const PipelineStep> steps, AnalysisManager& cache) const = 0;
  virtual std::string display() const = 0;
  virtual AnyRef as_any() const = 0;
  virtual ~ErasedMetaAnalysisPass() = default;
};

class ErasedControlFlowPass : public IndentDisplay<ErasedControlFlowPass> {
 public:
  virtual std::string_view name() const = 0;
  virtual std::span<const std::string> requires_() const = 0;
  virtual std::span<const std::string> provides() const = 0;
  virtual std::span<const std::string> invalidates() const = 0;
  virtual ControlFlowBranch run(const Model& model, const PassContext& context) const = 0;
  // May span several lines.
  virtual std::string display() const = 0;
  virtual AnyRef as_any() const = 0;
  // The pass as a text made of the texts of step lists it holds (step.hpp), or null.
  virtual const ComposedDisplay* composed_display() const { return nullptr; }
  virtual ~ErasedControlFlowPass() = default;
};

class ErasedCompositePass : public IndentDisplay<ErasedCompositePass> {
 public:
  virtual std::string_view id() const = 0;
  virtual std::string_view name() const = 0;
  virtual std::span<const std::string> requires_() const = 0;
  // A composite pass provides exactly one key.
  virtual std::string_view provides() const = 0;
  virtual std::span<const std::string> invalidates() const = 0;
  // Changes the model in place and stores its result in `cache` under `provides`().
  virtual ErasedArtifact run(Model& model, const PassContext& context, AnalysisManager& cache) const = 0;
  virtual std::string display() const = 0;
  virtual AnyRef as_any() const = 0;
  virtual ~ErasedCompositePass() = default;
};

}  // namespace tessaro_transpiler

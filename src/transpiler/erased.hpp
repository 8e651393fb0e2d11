// The erased pass interfaces: how the framework holds and calls a pass of each kind, whatever its
// concrete type (a built-in pass, a pass written in Python behind its adapter, a test's pass).
//
// Each kind is an interface of its own, over the common base ErasedPass; the kinds are listed,
// with their texts, in TESSARO_PASS_KINDS. Accessors return views of texts the pass owns
// (callers copy what they keep). Every `run` reports failure by throwing a
// TessaroError, which the manager passes on unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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

// The kinds of pass, one row each, in their fixed order (that of a step's alternatives):
//   X(kind, interface, word, prefix)
// `interface` is its erased interface below; `word` names the kind in messages; a pass's text is
// `prefix` followed by its name, unless the kind writes its own (a control-flow pass may span
// several lines). Adding a kind is adding its row and its interface; the compiler then names
// every visit of a step that does not handle it yet (the pass manager's, the key sets').
#define TESSARO_PASS_KINDS(X)                                               \
  X(Transform, ErasedTransformPass, "transformation", "\u2699\uFE0F ")     \
  X(Analysis, ErasedAnalysisPass, "analysis", "\U0001F50E ")               \
  X(MetaAnalysis, ErasedMetaAnalysisPass, "meta-analysis", "\U0001F52D ")  \
  X(ControlFlow, ErasedControlFlowPass, "control-flow", "\U0001F500 ")     \
  X(Composite, ErasedCompositePass, "composite", "\U0001F9E9 ")

// The kinds of step: the pass kinds, then a pipeline (a named step list).
enum class StepKind : std::uint8_t {
#define TESSARO_PASS_KIND_ENUMERATOR(kind, ...) kind,
  TESSARO_PASS_KINDS(TESSARO_PASS_KIND_ENUMERATOR)
#undef TESSARO_PASS_KIND_ENUMERATOR
  Pipeline,
};

#define TESSARO_PASS_KIND_ONE(...) +1
inline constexpr std::size_t kNumPassKinds = 0 TESSARO_PASS_KINDS(TESSARO_PASS_KIND_ONE);
#undef TESSARO_PASS_KIND_ONE

struct PassKindRow {
  std::string_view word;
  std::string_view prefix;
};

inline constexpr std::array<PassKindRow, kNumPassKinds> kPassKinds{{
#define TESSARO_PASS_KIND_ROW(kind, interface, word, prefix) {word, prefix},
    TESSARO_PASS_KINDS(TESSARO_PASS_KIND_ROW)
#undef TESSARO_PASS_KIND_ROW
}};

inline constexpr const PassKindRow& pass_kind(StepKind kind) noexcept {
  return kPassKinds[static_cast<std::size_t>(kind)];
}

// The text of a pass of `kind` named `name`: the kind's prefix, then the name.
std::string pass_display(StepKind kind, std::string_view name);

// What every pass has, whatever its kind: a name, the analysis keys it requires, a text, and
// itself as `as_any`.
class ErasedPass {
 public:
  virtual std::string_view name() const = 0;
  virtual std::span<const std::string> requires_() const = 0;
  // May span several lines (a control-flow pass's).
  virtual std::string display() const = 0;
  virtual AnyRef as_any() const = 0;
  virtual ~ErasedPass() = default;

  std::string idisplay(std::size_t indent) const { return indent_text(indent, display()); }
};

// The choice of a control-flow pass: the branch's name and the steps that run next.
struct ControlFlowBranch {
  std::string name;
  std::vector<PipelineStep> steps;
};

class ErasedTransformPass : public ErasedPass {
 public:
  virtual std::string_view id() const = 0;
  virtual std::span<const std::string> invalidates() const = 0;
  // Changes the model in place; a pass may also replace it whole.
  virtual ErasedArtifact run(Model& model, const PassContext& context) const = 0;
};

class ErasedAnalysisPass : public ErasedPass {
 public:
  virtual std::string_view key() const = 0;
  // Stores the result in `cache` under `key`(); `context` shows the results from before the step.
  virtual void run(const Model& model, const PassContext& context, AnalysisManager& cache) const = 0;
};

class ErasedMetaAnalysisPass : public ErasedPass {
 public:
  // A meta-analysis reads steps, not analysis results: it requires nothing.
  std::span<const std::string> requires_() const override { return {}; }
  virtual std::string_view key() const = 0;
  // `steps` starts with this pass's own step; the result goes into `cache` under `key`().
  virtual void run(std::span<const PipelineStep> steps, AnalysisManager& cache) const = 0;
};

class ErasedControlFlowPass : public ErasedPass {
 public:
  // The list of keys whichever branch runs provides.
  virtual std::span<const std::string> provides() const = 0;
  virtual std::span<const std::string> invalidates() const = 0;
  virtual ControlFlowBranch run(const Model& model, const PassContext& context) const = 0;
  // The pass as a text made of the texts of step lists it holds (step.hpp), or null.
  virtual const ComposedDisplay* composed_display() const { return nullptr; }
};

class ErasedCompositePass : public ErasedPass {
 public:
  virtual std::string_view id() const = 0;
  // The one key it provides.
  virtual std::string_view provides() const = 0;
  virtual std::span<const std::string> invalidates() const = 0;
  // Changes the model in place and stores its result in `cache` under `provides`().
  virtual ErasedArtifact run(Model& model, const PassContext& context, AnalysisManager& cache) const = 0;
};

// The kind of a step alternative, by its type: an interface of the list (here), or a pipeline
// (step.hpp).
template <class T>
struct StepKindOf;
#define TESSARO_PASS_KIND_OF(kind, interface, ...) \
  template <>                                      \
  struct StepKindOf<interface> : std::integral_constant<StepKind, StepKind::kind> {};
TESSARO_PASS_KINDS(TESSARO_PASS_KIND_OF)
#undef TESSARO_PASS_KIND_OF

// Calls of a visit, one for each type (`std::visit(Overloaded{[](const A&) {...}, ...}, v)`).
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace tessaro_transpiler

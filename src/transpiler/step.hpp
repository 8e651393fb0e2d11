// PipelineStep: one shared, type-erased step of a step list; and what applies to a list of steps:
// its indented text (DisplaySteps) and its analysis-key sets (PipelineStepMethods).
//
// Step lists nest without a limit of their own (the pass manager refuses to run more than
// kMaxNestingDepth levels): a pipeline holds steps, and so do the branches of an if-else pass. So
// nothing that goes through the nesting recurses: the text and the key sets are made by walks
// with a list of their own, and a step that is the last to hold its pass leaves the pass to be
// freed by the outermost such release on its thread, one after the other, rather than inside
// its own destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "transpiler/erased.hpp"

namespace tessaro_transpiler {

class Pipeline;

// Analysis keys in ascending order of their UTF-8 bytes, each once.
using KeySet = std::set<std::string>;

template <>
struct StepKindOf<Pipeline> : std::integral_constant<StepKind, StepKind::Pipeline> {};

// A step shares its pass (or pipeline) with every copy of it; the pass is never changed through a
// step and lives as long as any step holds it. A step never holds null: making one is a fault (a
// step moved from holds null, and may only be destroyed or assigned to).
class PipelineStep {
 public:
  // One alternative per step kind, in the order of StepKind.
#define TESSARO_PASS_HANDLE(kind, interface, ...) std::shared_ptr<const interface>,
  using Handle = std::variant<TESSARO_PASS_KINDS(TESSARO_PASS_HANDLE) std::shared_ptr<const Pipeline>>;
#undef TESSARO_PASS_HANDLE

  // A pass of one of the kinds (held as its interface), or a pipeline.
  template <class P>
    requires std::is_constructible_v<Handle, std::shared_ptr<P>>
  explicit PipelineStep(std::shared_ptr<P> pass) : handle_(non_null(std::move(pass))) {}

  PipelineStep(const PipelineStep&) = default;
  PipelineStep(PipelineStep&&) noexcept = default;
  PipelineStep& operator=(const PipelineStep& other);
  PipelineStep& operator=(PipelineStep&& other) noexcept;
  ~PipelineStep();

  // A Pipeline step holding `pipeline` behind a new shared handle.
  static PipelineStep from(Pipeline pipeline);

  StepKind kind() const noexcept {
    return std::visit([]<class T>(const std::shared_ptr<const T>&) { return StepKindOf<T>::value; }, handle_);
  }
  const Handle& handle() const noexcept { return handle_; }
  // The pass of the step through the common base; null for a pipeline.
  const ErasedPass* pass() const noexcept;

  std::string display() const { return idisplay(0); }
  std::string idisplay(std::size_t indent) const;

 private:
  // The handle of `pass`; a null pass is a fault.
  static Handle non_null(Handle pass);

  Handle handle_;
};

// A pass whose text is made of the texts of step lists it holds, as an if-else pass shows its
// branches: the text walk hands it their texts, made at indent 0, instead of the pass asking for
// them, so that passes nested in one another are shown without recursion.
class ComposedDisplay {
 public:
  // The step lists, in the order their texts come to `compose_display`.
  virtual std::vector<std::span<const PipelineStep>> display_parts() const = 0;
  // The pass's text (not indented) from the texts of its parts.
  virtual std::string compose_display(std::span<const std::string> parts) const = 0;

 protected:
  ~ComposedDisplay() = default;
};

// The text of `pass` (not indented), its parts made by the walk of DisplaySteps.
std::string display_composed(const ComposedDisplay& pass);

// The text of a step list: each step's idisplay(indent), joined by single line feeds. The text is
// written once, into one string, whatever the nesting: a nested pipeline's lines go straight into
// it.
class DisplaySteps {
 public:
  // An owned list converts to the span it holds.
  explicit DisplaySteps(std::span<const PipelineStep> steps) noexcept : steps_(steps) {}

  std::string display() const { return idisplay(0); }
  std::string idisplay(std::size_t indent) const;
  // The same text appended to `out`.
  void iappend(std::size_t indent, std::string& out) const;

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

#include "transpiler/manager.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

#include "core/table_hash.hpp"
#include "error/error.hpp"
#include "transpiler/error.hpp"

namespace tessaro_transpiler {
namespace {

using tessaro_core::Model;

// The keys (and pass names) validation has seen provided so far; one set for every level.
using Available = std::unordered_set<std::string, tessaro_core::StringHash, std::equal_to<>>;

void check_depth(std::size_t level) {
  if (level > kMaxNestingDepth) throw nesting_limit_reached();
}

// What a step does to the set: its requirements (checked first, so that no step satisfies its
// own), the keys it removes, then its name and the keys it adds.
struct Effect {
  std::string_view name;
  std::span<const std::string> required;
  std::span<const std::string> invalidated;
  std::span<const std::string> provided;
  std::optional<std::string_view> key;  // the one key of an analysis, meta-analysis or composite
};

void apply(const Effect& effect, Available& available) {
  for (const std::string& key : effect.required) {
    if (!available.contains(key)) {
      throw compilation_error(
          ValidationError(TransformationError::unsatisfied_requirement(std::string(effect.name), key)));
    }
  }
  for (const std::string& key : effect.invalidated) available.erase(key);
  available.emplace(effect.name);
  for (const std::string& key : effect.provided) available.emplace(key);
  if (effect.key) available.emplace(*effect.key);
}

// A pipeline adds nothing of its own: its steps work on the same set.
void validate(std::span<const PipelineStep> steps, std::size_t level, Available& available) {
  check_depth(level);
  for (const PipelineStep& step : steps) {
    std::visit(Overloaded{
                   [&](const std::shared_ptr<const ErasedTransformPass>& pass) {
                     apply({pass->name(), pass->requires_(), pass->invalidates(), {}, std::nullopt}, available);
                   },
                   [&](const std::shared_ptr<const ErasedAnalysisPass>& pass) {
                     apply({pass->name(), pass->requires_(), {}, {}, pass->key()}, available);
                   },
                   [&](const std::shared_ptr<const ErasedMetaAnalysisPass>& pass) {
                     apply({pass->name(), {}, {}, {}, pass->key()}, available);
                   },
                   [&](const std::shared_ptr<const ErasedControlFlowPass>& pass) {
                     apply({pass->name(), pass->requires_(), pass->invalidates(), pass->provides(), std::nullopt},
                           available);
                   },
                   [&](const std::shared_ptr<const ErasedCompositePass>& pass) {
                     apply({pass->name(), pass->requires_(), pass->invalidates(), {}, pass->provides()}, available);
                   },
                   [&](const std::shared_ptr<const Pipeline>& pipeline) {
                     validate(pipeline->steps(), level + 1, available);
                   },
               },
               step.handle());
  }
}

// One run's execution: the working model and the cache are the same at every level; each list
// writes into the record given for it. An entry is appended only once its step has succeeded, so
// an error thrown anywhere leaves no entry for the failing step at any level.
class Execution {
 public:
  Execution(Model& model, AnalysisManager& cache) noexcept : model_(model), cache_(cache) {}

  void run(std::span<const PipelineStep> steps, std::size_t level, TransformationRecord& record) {
    // Branches are never validated, so the nesting limit of a pass that chooses a branch holding
    // itself is met here.
    check_depth(level);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      std::visit(Overloaded{
                     [&](const std::shared_ptr<const ErasedTransformPass>& pass) {
                       ErasedArtifact artifact = pass->run(model_, PassContext(cache_));
                       record.entries.push_back({PassEntry::Transform{std::string(pass->id()),
                                                                      std::string(pass->name()), std::move(artifact)}});
                       cache_.invalidate_many(pass->invalidates());
                     },
                     [&](const std::shared_ptr<const ErasedAnalysisPass>& pass) {
                       const AnalysisManager snapshot = cache_;
                       pass->run(model_, PassContext(snapshot), cache_);
                       record.entries.push_back({PassEntry::Analysis{std::string(pass->name())}});
                     },
                     [&](const std::shared_ptr<const ErasedMetaAnalysisPass>& pass) {
                       pass->run(steps.subspan(i), cache_);
                       record.entries.push_back({PassEntry::MetaAnalysis{std::string(pass->name())}});
                     },
                     [&](const std::shared_ptr<const ErasedControlFlowPass>& pass) {
                       ControlFlowBranch branch = pass->run(model_, PassContext(cache_));
                       TransformationRecord nested;
                       run(branch.steps, level + 1, nested);
                       record.entries.push_back({PassEntry::ControlFlow{std::string(pass->name()),
                                                                        std::move(branch.name), std::move(nested)}});
                     },
                     [&](const std::shared_ptr<const ErasedCompositePass>& pass) {
                       const AnalysisManager snapshot = cache_;
                       ErasedArtifact artifact = pass->run(model_, PassContext(snapshot), cache_);
                       record.entries.push_back({PassEntry::Composite{std::string(pass->id()),
                                                                      std::string(pass->name()), std::move(artifact)}});
                       cache_.invalidate_many(pass->invalidates());
                     },
                     [&](const std::shared_ptr<const Pipeline>& pipeline) {
                       TransformationRecord nested;
                       run(pipeline->steps(), level + 1, nested);
                       record.entries.push_back({PassEntry::Pipeline{pipeline->name(), std::move(nested)}});
                     },
                 },
                 steps[i].handle());
    }
  }

 private:
  Model& model_;
  AnalysisManager& cache_;
};

}  // namespace

PassManager PassManager::from_steps(std::vector<PipelineStep> steps) {
  PassManager manager;
  manager.steps_ = std::move(steps);
  return manager;
}

PassManager PassManager::add_step(PipelineStep step) && {
  steps_.push_back(std::move(step));
  return std::move(*this);
}

PassManager PassManager::add_pipeline(Pipeline pipeline) && {
  return std::move(*this).add_step(PipelineStep::from(std::move(pipeline)));
}

TransformationOutput PassManager::run(Model model) const {
  {
    Available available;
    validate(steps_, 0, available);
  }
  AnalysisManager cache;
  TransformationRecord record;
  Execution(model, cache).run(steps_, 0, record);
  return {std::move(model), std::move(record), std::move(cache)};
}

}  // namespace tessaro_transpiler

void tessaro_io::CustomFormat<tessaro_transpiler::PassManager>::fmt(const tessaro_transpiler::PassManager& manager,
                                                                    std::string& out, const FormatOpt&) {
  out += "PassManager\n";
  out += tessaro_transpiler::DisplaySteps(manager.steps()).display();
}

void tessaro_io::CustomFormat<tessaro_transpiler::PassManager>::dbg(const tessaro_transpiler::PassManager& manager,
                                                                    std::string& out, const FormatOpt& opt) {
  fmt(manager, out, opt);
}

#include "transpiler/step.hpp"

#include "error/fault.hpp"
#include "transpiler/pipeline.hpp"

namespace tessaro_transpiler {
namespace {

template <class T>
PipelineStep::Handle non_null(std::shared_ptr<const T> pointer) {
  TESSARO_CHECK(pointer != nullptr, "a pipeline step made from a null pass");
  return PipelineStep::Handle(std::move(pointer));
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

enum class KeyRole { Provides, Requires, Invalidates };

void add_keys(KeySet& keys, std::span<const std::string> more) { keys.insert(more.begin(), more.end()); }

// One walk for the three key sets; the table of which operation each kind contributes.
void collect(std::span<const PipelineStep> steps, KeyRole role, KeySet& keys) {
  for (const PipelineStep& step : steps) {
    std::visit(Overloaded{
                   [&](const std::shared_ptr<const ErasedTransformPass>& pass) {
                     if (role == KeyRole::Requires) add_keys(keys, pass->requires_());
                     if (role == KeyRole::Invalidates) add_keys(keys, pass->invalidates());
                   },
                   [&](const std::shared_ptr<const ErasedAnalysisPass>& pass) {
                     if (role == KeyRole::Provides) keys.emplace(pass->key());
                     if (role == KeyRole::Requires) add_keys(keys, pass->requires_());
                   },
                   [&](const std::shared_ptr<const ErasedMetaAnalysisPass>& pass) {
                     if (role == KeyRole::Provides) keys.emplace(pass->key());
                   },
                   [&](const std::shared_ptr<const ErasedControlFlowPass>& pass) {
                     if (role == KeyRole::Provides) add_keys(keys, pass->provides());
                     if (role == KeyRole::Requires) add_keys(keys, pass->requires_());
                     if (role == KeyRole::Invalidates) add_keys(keys, pass->invalidates());
                   },
                   [&](const std::shared_ptr<const ErasedCompositePass>& pass) {
                     if (role == KeyRole::Provides) keys.emplace(pass->provides());
                     if (role == KeyRole::Requires) add_keys(keys, pass->requires_());
                     if (role == KeyRole::Invalidates) add_keys(keys, pass->invalidates());
                   },
                   [&](const std::shared_ptr<const Pipeline>& pipeline) { collect(pipeline->steps(), role, keys); },
               },
               step.handle());
  }
}

KeySet collect(std::span<const PipelineStep> steps, KeyRole role) {
  KeySet keys;
  collect(steps, role, keys);
  return keys;
}

}  // namespace

std::string indent_text(std::size_t indent, std::string_view text) {
  std::string out;
  out.reserve(indent + text.size());
  out.append(indent, ' ').append(text);
  return out;
}

PipelineStep::PipelineStep(std::shared_ptr<const ErasedTransformPass> pass) : handle_(non_null(std::move(pass))) {}
PipelineStep::PipelineStep(std::shared_ptr<const ErasedAnalysisPass> pass) : handle_(non_null(std::move(pass))) {}
PipelineStep::PipelineStep(std::shared_ptr<const ErasedMetaAnalysisPass> pass) : handle_(non_null(std::move(pass))) {}
PipelineStep::PipelineStep(std::shared_ptr<const ErasedControlFlowPass> pass) : handle_(non_null(std::move(pass))) {}
PipelineStep::PipelineStep(std::shared_ptr<const ErasedCompositePass> pass) : handle_(non_null(std::move(pass))) {}
PipelineStep::PipelineStep(std::shared_ptr<const Pipeline> pipeline) : handle_(non_null(std::move(pipeline))) {}

PipelineStep PipelineStep::from(Pipeline pipeline) {
  return PipelineStep(std::make_shared<const Pipeline>(std::move(pipeline)));
}

std::string PipelineStep::idisplay(std::size_t indent) const {
  return std::visit([indent](const auto& pointer) { return pointer->idisplay(indent); }, handle_);
}

std::string DisplaySteps::idisplay(std::size_t indent) const {
  std::string out;
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    if (i > 0) out += '\n';
    out += steps_[i].idisplay(indent);
  }
  return out;
}

KeySet PipelineStepMethods::collect_provides() const { return collect(steps_, KeyRole::Provides); }
KeySet PipelineStepMethods::collect_requires() const { return collect(steps_, KeyRole::Requires); }
KeySet PipelineStepMethods::collect_invalidates() const { return collect(steps_, KeyRole::Invalidates); }

}  // namespace tessaro_transpiler

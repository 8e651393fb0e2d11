#include "transpiler/step.hpp"

#include <memory>
#include <new>
#include <unordered_set>
#include <utility>

#include "error/fault.hpp"
#include "transpiler/pipeline.hpp"

namespace tessaro_transpiler {
namespace {

// ---- freeing ----

// The handles whose passes are freed by the release running on this thread, when one runs.
thread_local std::vector<PipelineStep::Handle>* releasing = nullptr;

bool last_holder(const PipelineStep::Handle& handle) noexcept {
  return std::visit([](const auto& pointer) { return pointer.use_count() == 1; }, handle);
}

// Drops `handle`. A pass that goes with it may hold steps whose passes go too, nested as deep as
// they were built: the first release on the thread frees them one after the other, and every
// release inside it only queues its handle.
void release(PipelineStep::Handle& handle) noexcept {
  if (!last_holder(handle)) return;  // the caller's handle only counts down
  if (releasing != nullptr) {
    try {
      releasing->push_back(std::move(handle));
    } catch (const std::bad_alloc&) {
      // No memory to queue it: freed here after all, recursing one level.
    }
    return;
  }
  std::vector<PipelineStep::Handle> pending;
  releasing = &pending;
  { const PipelineStep::Handle taken = std::move(handle); }
  while (!pending.empty()) {
    const PipelineStep::Handle next = std::move(pending.back());
    pending.pop_back();
  }
  releasing = nullptr;
}

// ---- key sets ----

enum class KeyRole { Provides, Requires, Invalidates };

void add_keys(KeySet& keys, std::span<const std::string> more) { keys.insert(more.begin(), more.end()); }

// One walk for the three key sets; the table of which operation each kind contributes. Nested
// pipelines are walked from a list of their own, each pipeline once however often it is shared.
KeySet collect(std::span<const PipelineStep> steps, KeyRole role) {
  KeySet keys;
  std::vector<std::span<const PipelineStep>> pending{steps};
  std::unordered_set<const Pipeline*> entered;
  while (!pending.empty()) {
    const std::span<const PipelineStep> list = pending.back();
    pending.pop_back();
    for (const PipelineStep& step : list) {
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
                     [&](const std::shared_ptr<const Pipeline>& pipeline) {
                       if (entered.insert(pipeline.get()).second) pending.push_back(pipeline->steps());
                     },
                 },
                 step.handle());
    }
  }
  return keys;
}

// ---- texts ----

// A step list being written: its steps from `next` on, at `indent`, into `out`.
struct ListFrame {
  std::span<const PipelineStep> steps;
  std::size_t next;
  std::size_t indent;
  std::string* out;
};

// A composed pass waiting for the texts of its parts, made one after the other into `texts`.
struct ComposedFrame {
  const ComposedDisplay* pass;
  std::vector<std::span<const PipelineStep>> parts;
  std::vector<std::string> texts;  // never resized: the frames above write into its strings
  std::size_t next;                // the first part whose text is not begun
  std::size_t indent;
  std::string* out;
};

using Frame = std::variant<ListFrame, ComposedFrame>;

void push_composed(const ComposedDisplay& pass, std::size_t indent, std::string& out, std::vector<Frame>& frames) {
  std::vector<std::span<const PipelineStep>> parts = pass.display_parts();
  std::vector<std::string> texts(parts.size());
  frames.emplace_back(ComposedFrame{&pass, std::move(parts), std::move(texts), 0, indent, &out});
}

// Writes the text of `step` at `indent` into `out`: at once for a pass, through a frame for what
// holds steps (a pipeline's head line is written here, its steps by the frame).
void write_step(const PipelineStep& step, std::size_t indent, std::string& out, std::vector<Frame>& frames) {
  const PipelineStep::Handle& handle = step.handle();
  if (const auto* pipeline = std::get_if<std::shared_ptr<const Pipeline>>(&handle)) {
    (*pipeline)->append_head(indent, out);
    frames.emplace_back(ListFrame{(*pipeline)->steps(), 0, indent + 2, &out});
    return;
  }
  if (const auto* control_flow = std::get_if<std::shared_ptr<const ErasedControlFlowPass>>(&handle)) {
    if (const ComposedDisplay* composed = (*control_flow)->composed_display()) {
      push_composed(*composed, indent, out, frames);
      return;
    }
  }
  out += std::visit([indent](const auto& pointer) { return pointer->idisplay(indent); }, handle);
}

// Works through `frames` until none is left.
void write_frames(std::vector<Frame>& frames) {
  while (!frames.empty()) {
    if (auto* list = std::get_if<ListFrame>(&frames.back())) {
      if (list->next == list->steps.size()) {
        frames.pop_back();
        continue;
      }
      const std::size_t at = list->next++;
      if (at > 0) *list->out += '\n';
      write_step(list->steps[at], list->indent, *list->out, frames);  // may add a frame: `list` is done with
      continue;
    }
    auto& composed = std::get<ComposedFrame>(frames.back());
    if (composed.next < composed.parts.size()) {
      const std::size_t part = composed.next++;
      std::string* text = &composed.texts[part];
      frames.emplace_back(ListFrame{composed.parts[part], 0, 0, text});  // `composed` is done with
      continue;
    }
    const std::string text = composed.pass->compose_display(composed.texts);
    std::string* out = composed.out;
    const std::size_t indent = composed.indent;
    frames.pop_back();
    out->append(indent, ' ').append(text);
  }
}

}  // namespace

std::string indent_text(std::size_t indent, std::string_view text) {
  std::string out;
  out.reserve(indent + text.size());
  out.append(indent, ' ').append(text);
  return out;
}

std::string pass_display(StepKind kind, std::string_view name) {
  std::string out(pass_kind(kind).prefix);
  out += name;
  return out;
}

PipelineStep::Handle PipelineStep::non_null(Handle pass) {
  const bool null = std::visit([](const auto& pointer) { return pointer == nullptr; }, pass);
  TESSARO_CHECK(!null, "a pipeline step made from a null pass");
  return pass;
}

PipelineStep& PipelineStep::operator=(const PipelineStep& other) {
  Handle old = std::exchange(handle_, other.handle_);
  release(old);
  return *this;
}

PipelineStep& PipelineStep::operator=(PipelineStep&& other) noexcept {
  Handle old = std::exchange(handle_, std::move(other.handle_));
  release(old);
  return *this;
}

PipelineStep::~PipelineStep() { release(handle_); }

const ErasedPass* PipelineStep::pass() const noexcept {
  return std::visit(Overloaded{[](const std::shared_ptr<const Pipeline>&) -> const ErasedPass* { return nullptr; },
                               [](const auto& pass) -> const ErasedPass* { return pass.get(); }},
                    handle_);
}

PipelineStep PipelineStep::from(Pipeline pipeline) {
  return PipelineStep(std::make_shared<const Pipeline>(std::move(pipeline)));
}

std::string PipelineStep::idisplay(std::size_t indent) const {
  std::string out;
  std::vector<Frame> frames;
  write_step(*this, indent, out, frames);
  write_frames(frames);
  return out;
}

std::string DisplaySteps::idisplay(std::size_t indent) const {
  std::string out;
  iappend(indent, out);
  return out;
}

void DisplaySteps::iappend(std::size_t indent, std::string& out) const {
  std::vector<Frame> frames{ListFrame{steps_, 0, indent, &out}};
  write_frames(frames);
}

std::string display_composed(const ComposedDisplay& pass) {
  std::string out;
  std::vector<Frame> frames;
  push_composed(pass, 0, out, frames);
  write_frames(frames);
  return out;
}

KeySet PipelineStepMethods::collect_provides() const { return collect(steps_, KeyRole::Provides); }
KeySet PipelineStepMethods::collect_requires() const { return collect(steps_, KeyRole::Requires); }
KeySet PipelineStepMethods::collect_invalidates() const { return collect(steps_, KeyRole::Invalidates); }

}  // namespace tessaro_transpiler

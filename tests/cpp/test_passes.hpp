// Passes of every kind for the pass-framework tests: each counts its calls and runs an optional
// hook, so a test decides what a step does and sees how often it ran.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/solution/solution.hpp"
#include "transpiler/erased.hpp"
#include "transpiler/pipeline.hpp"
#include "transpiler/record.hpp"
#include "transpiler/step.hpp"

namespace test_passes {

using tessaro_core::Model;
using namespace tessaro_transpiler;
using Keys = std::vector<std::string>;

// Identity every kind shares; each kind reports only the parts its interface names.
struct Identity {
  std::string name;
  // The trailing underscore is needed because `requires` is a keyword since C++20.
  Keys requires_ = {};
  Keys invalidates = {};
  // TestAnalysis, TestMeta and TestComposite read it with at(0), so an identity without a provided
  // key can be built but throws std::out_of_range once the key is asked for.
  Keys provides = {};  // a composite pass uses the first; analyses and meta-analyses too, as their key
};

// The counter is mutable because run() is const in the passes below and make() hands them out as
// pointers to const. They increment it before calling the hook, so a run whose hook throws still
// counts.
class Counted {
 public:
  std::size_t calls() const noexcept { return calls_; }

 protected:
  mutable std::size_t calls_ = 0;
};

// Its artifact: its id as tag, its name as data.
class TestTransform final : public ErasedTransformPass, public Counted {
 public:
  using Hook = std::function<void(Model&, const PassContext&)>;
  // Members are initialised in declaration order, so id_ must stay declared before i_: it reads
  // identity.name before the identity is moved from. The name "fold" gives the id "test::fold".
  explicit TestTransform(Identity identity, Hook hook = {})
      : id_("test::" + identity.name), i_(std::move(identity)), hook_(std::move(hook)) {}

  std::string_view id() const override { return id_; }
  std::string_view name() const override { return i_.name; }
  std::span<const std::string> requires_() const override { return i_.requires_; }
  std::span<const std::string> invalidates() const override { return i_.invalidates; }
  ErasedArtifact run(Model& model, const PassContext& context) const override {
    ++calls_;
    if (hook_) hook_(model, context);
    // The data is the name character by character, which is what flip_column turns back into a
    // column name. A pass named "x" thus yields the tag "test::x" and data that makes flip_column
    // flip column "x".
    return {id_, {i_.name.begin(), i_.name.end()}};
  }
  std::string display() const override { return "\u2699\uFE0F " + i_.name; }
  // Repeated in each class because only here does *this have the concrete static type.
  AnyRef as_any() const override { return AnyRef(*this); }

 private:
  std::string id_;
  Identity i_;
  Hook hook_;
};

// Stores its name under its key unless the hook stores something itself.
class TestAnalysis final : public ErasedAnalysisPass, public Counted {
 public:
  using Hook = std::function<void(const Model&, const PassContext&, AnalysisManager&)>;
  explicit TestAnalysis(Identity identity, Hook hook = {}) : i_(std::move(identity)), hook_(std::move(hook)) {}

  std::string_view name() const override { return i_.name; }
  std::string_view key() const override { return i_.provides.at(0); }
  std::span<const std::string> requires_() const override { return i_.requires_; }
  void run(const Model& model, const PassContext& context, AnalysisManager& cache) const override {
    ++calls_;
    // The hook replaces the default store. A hook that leaves the cache alone means this run
    // stores nothing under key().
    if (hook_) {
      hook_(model, context, cache);
    } else {
      cache.insert(std::string(key()), i_.name);
    }
  }
  std::string display() const override { return "\U0001F50E " + i_.name; }
  AnyRef as_any() const override { return AnyRef(*this); }

 private:
  Identity i_;
  Hook hook_;
};

// Stores the display texts of the steps it receives, as a std::vector<std::string>.
class TestMeta final : public ErasedMetaAnalysisPass, public Counted {
 public:
  // Only the name and the first provided key are used; required and invalidated keys in the
  // identity have no effect here.
  explicit TestMeta(Identity identity) : i_(std::move(identity)) {}

  std::string_view name() const override { return i_.name; }
  std::string_view key() const override { return i_.provides.at(0); }
  void run(std::span<const PipelineStep> steps, AnalysisManager& cache) const override {
    ++calls_;
    std::vector<std::string> seen;
    // Texts keep the order of the steps, and an empty span still stores an empty vector, so a
    // reader can tell "ran on nothing" from "did not run".
    for (const PipelineStep& step : steps) seen.push_back(step.display());
    cache.insert(std::string(key()), std::move(seen));
  }
  std::string display() const override { return "\U0001F52D " + i_.name; }
  AnyRef as_any() const override { return AnyRef(*this); }

 private:
  Identity i_;
};

// Unlike the hooks of the other kinds, the choice function is mandatory, since run() has to return
// a branch. All provided keys are reported, not just the first.
class TestControlFlow final : public ErasedControlFlowPass, public Counted {
 public:
  using Choose = std::function<ControlFlowBranch(const Model&, const PassContext&)>;
  TestControlFlow(Identity identity, Choose choose, std::string text = {})
      : i_(std::move(identity)), choose_(std::move(choose)), text_(std::move(text)) {}

  std::string_view name() const override { return i_.name; }
  std::span<const std::string> requires_() const override { return i_.requires_; }
  std::span<const std::string> provides() const override { return i_.provides; }
  std::span<const std::string> invalidates() const override { return i_.invalidates; }
  ControlFlowBranch run(const Model& model, const PassContext& context) const override {
    ++calls_;
    // Called without a check: an empty function throws std::bad_function_call, after the call has
    // been counted.
    return choose_(model, context);
  }
  // An empty text means "not given", so the symbol and name are shown instead.
  std::string display() const override { return text_.empty() ? "\U0001F500 " + i_.name : text_; }
  AnyRef as_any() const override { return AnyRef(*this); }

 private:
  Identity i_;
  Choose choose_;
  std::string text_;
};

// Stores its name under its key, after the hook.
class TestComposite final : public ErasedCompositePass, public Counted {
 public:
  using Hook = std::function<void(Model&, const PassContext&)>;
  explicit TestComposite(Identity identity, Hook hook = {})
      : id_("test::" + identity.name), i_(std::move(identity)), hook_(std::move(hook)) {}

  std::string_view id() const override { return id_; }
  std::string_view name() const override { return i_.name; }
  std::span<const std::string> requires_() const override { return i_.requires_; }
  std::string_view provides() const override { return i_.provides.at(0); }
  std::span<const std::string> invalidates() const override { return i_.invalidates; }
  ErasedArtifact run(Model& model, const PassContext& context, AnalysisManager& cache) const override {
    ++calls_;
    if (hook_) hook_(model, context);
    // Because the store follows the hook, a hook that throws leaves the key unstored by this run.
    cache.insert(std::string(provides()), i_.name);
    // Only the tag is filled in; the empty data names no column, so this artifact is not meant for
    // flip_column.
    return {id_, {}};
  }
  std::string display() const override { return "\U0001F9E9 " + i_.name; }
  AnyRef as_any() const override { return AnyRef(*this); }

 private:
  std::string id_;
  Identity i_;
  Hook hook_;
};

// A pass behind a shared handle, and the step holding it.
template <class Pass, class... Args>
std::pair<std::shared_ptr<const Pass>, PipelineStep> make(Args&&... args) {
  // The returned handle and the step share one object, so calls() read through the handle includes
  // runs made through the step. Arguments are deduced, so an identity must be spelled out, as in
  // make<TestTransform>(Identity{"a"}); a bare braced list does not compile.
  auto pass = std::make_shared<const Pass>(std::forward<Args>(args)...);
  return {pass, PipelineStep(std::shared_ptr<const Pass>(pass))};
}

// The step alone.
template <class Pass, class... Args>
PipelineStep step(Args&&... args) {
  // The handle is dropped here, so use make() when the test needs to read calls().
  return make<Pass>(std::forward<Args>(args)...).second;
}

// A backward function: flips the binary column the artifact's data names, in O(rows).
inline tessaro_core::solution::Solution flip_column(const ErasedArtifact& artifact,
                                                    tessaro_core::solution::Solution solution) {
  using tessaro_core::solution::Column;
  const std::string name(artifact.data.begin(), artifact.data.end());
  const Column& column = solution.columns().at(name);
  // The result is built in its own vector, so the old column is fully read before store() is given
  // the new one under the same name.
  std::vector<double> flipped(column.size());
  // Values 0, 1, 1 become 1, 0, 0, and flipping twice restores them. Nothing is rounded or
  // checked: 0.25 would become 0.75.
  for (std::size_t i = 0; i < flipped.size(); ++i) flipped[i] = 1.0 - column[i];
  solution.store(name, Column(tessaro_core::solution::ColumnKind::Binary, std::move(flipped)));
  return solution;
}

// Record entries of each kind, built by hand.
inline PassEntry transform_entry(std::string id, std::string name, ErasedArtifact artifact = {}) {
  // The inner braces build the alternative and the outer ones the entry around it. With no
  // artifact given, a default one is used.
  return {PassEntry::Transform{std::move(id), std::move(name), std::move(artifact)}};
}
inline PassEntry composite_entry(std::string id, std::string name, ErasedArtifact artifact = {}) {
  return {PassEntry::Composite{std::move(id), std::move(name), std::move(artifact)}};
}
inline PassEntry analysis_entry(std::string name) { return {PassEntry::Analysis{std::move(name)}}; }
inline PassEntry meta_entry(std::string name) { return {PassEntry::MetaAnalysis{std::move(name)}}; }
// The nested record is taken by value and moved on, so a caller can pass a temporary or keep its
// own copy.
inline PassEntry pipeline_entry(std::string name, TransformationRecord record) {
  return {PassEntry::Pipeline{std::move(name), std::move(record)}};
}
inline PassEntry control_flow_entry(std::string pass_name, std::string branch, TransformationRecord record) {
  return {PassEntry::ControlFlow{std::move(pass_name), std::move(branch), std::move(record)}};
}

// A record in short form: T(name) A(name) M(name) X(name) for transformation, analysis,
// meta-analysis and composite entries, P(name)[...] and C(pass>branch)[...] for nested records.
inline std::string outline(const TransformationRecord& record) {
  // Nested records recurse, so a transformation a followed by a pipeline p holding analysis b
  // gives "T(a) P(p)[A(b)]". An empty record gives an empty string, and an empty pipeline
  // "P(p)[]".
  std::string out;
  for (const PassEntry& entry : record.entries) {
    // The space goes before an entry once something has been written, so there is none at either
    // end.
    if (!out.empty()) out += ' ';
    // The lambda is instantiated per alternative, and if constexpr discards the branches that do
    // not match, so e.record need only exist in the nested kinds. decay_t strips the const
    // reference, without which no comparison would hold. A new kind of entry needs its own line
    // here, or it adds no text and raises no error.
    std::visit(
        [&out](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, PassEntry::Transform>) out += "T(" + e.pass_name + ")";
          if constexpr (std::is_same_v<E, PassEntry::Analysis>) out += "A(" + e.pass_name + ")";
          if constexpr (std::is_same_v<E, PassEntry::MetaAnalysis>) out += "M(" + e.pass_name + ")";
          if constexpr (std::is_same_v<E, PassEntry::Composite>) out += "X(" + e.pass_name + ")";
          if constexpr (std::is_same_v<E, PassEntry::Pipeline>) out += "P(" + e.name + ")[" + outline(e.record) + "]";
          if constexpr (std::is_same_v<E, PassEntry::ControlFlow>) {
            out += "C(" + e.pass_name + ">" + e.name + ")[" + outline(e.record) + "]";
          }
        },
        entry.value);
  }
  return out;
}

}  // namespace test_passes

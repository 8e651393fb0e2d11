// Pipeline steps and pipelines: key sets, indented texts, sharing; the typed pass interfaces.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "error_of.hpp"
#include "test_passes.hpp"
#include "transpiler/pass.hpp"

namespace {

using namespace test_passes;

// Copies the keys in the set's own iteration order, so comparing with a vector checks order and
// duplicates as well as membership.
std::vector<std::string> list(const KeySet& keys) { return {keys.begin(), keys.end()}; }

// The oil-drum mark with its variation selector and a space.
const std::string kDrum = "\xF0\x9F\x9B\xA2\xEF\xB8\x8F ";

TEST(PipelineKeys, AreOrderedByUtf8BytesAndKeptOnce) {
  // "é" (C3 A9) sorts after every ASCII key: a comparison of signed chars would put it first.
  std::vector<PipelineStep> steps{
      step<TestTransform>(Identity{.name = "t", .requires_ = {"b", "a", "\xC3\xA9"}}),
      step<TestAnalysis>(Identity{.name = "an", .requires_ = {"B", "ab", "a"}, .provides = {"k"}}),
  };
  // "a" is required by both steps but expected once. By bytes, "B" (42) comes before "a" (61), and
  // "a" before "ab" because a prefix sorts first.
  EXPECT_EQ(list(PipelineStepMethods(steps).collect_requires()),
            (std::vector<std::string>{"B", "a", "ab", "b", "\xC3\xA9"}));
}

TEST(PipelineKeys, AreThePlainUnionOfWhatEachKindReports) {
  ControlFlowBranch none{"none", {}};
  // The composite sits inside a nested pipeline, so r3, i3 and p3 can only appear if collection
  // descends into nested steps.
  Pipeline inner("inner", {step<TestComposite>(
                               Identity{.name = "x", .requires_ = {"r3"}, .invalidates = {"i3"}, .provides = {"p3"}})});
  std::vector<PipelineStep> steps{
      step<TestAnalysis>(Identity{.name = "a", .provides = {"k"}}),
      step<TestTransform>(Identity{.name = "t", .requires_ = {"k"}, .invalidates = {"k"}}),
      step<TestMeta>(Identity{.name = "m", .provides = {"p1"}}),
      step<TestControlFlow>(Identity{.name = "c", .requires_ = {"r2"}, .invalidates = {"i2"}, .provides = {"p2", "p0"}},
                            [none](const Model&, const PassContext&) { return none; }),
      PipelineStep::from(std::move(inner)),
  };
  const PipelineStepMethods methods(steps);
  // A key provided earlier is still required, one both provided and invalidated is in both, and
  // no pass or pipeline name appears.
  EXPECT_EQ(list(methods.collect_provides()), (std::vector<std::string>{"k", "p0", "p1", "p2", "p3"}));
  EXPECT_EQ(list(methods.collect_requires()), (std::vector<std::string>{"k", "r2", "r3"}));
  EXPECT_EQ(list(methods.collect_invalidates()), (std::vector<std::string>{"i2", "i3", "k"}));

  // The pipeline gets the same steps as the free-standing view above, so its three sets must agree
  // with it exactly.
  Pipeline pipeline("p", steps);
  EXPECT_EQ(pipeline.provides(), methods.collect_provides());
  EXPECT_EQ(pipeline.requires_(), methods.collect_requires());
  EXPECT_EQ(pipeline.invalidates(), methods.collect_invalidates());
}

TEST(PipelineText, EmptyPipelineIsItsHeadLineAlone) {
  Pipeline pipeline("p", {});
  // The head line is the drum, the name, two spaces and a newline; with no steps, that newline
  // ends the text.
  EXPECT_EQ(pipeline.display(), "\xF0\x9F\x9B\xA2\xEF\xB8\x8F p  \n");
  EXPECT_TRUE(pipeline.provides().empty());
  EXPECT_TRUE(pipeline.requires_().empty());
  EXPECT_TRUE(pipeline.invalidates().empty());
}

TEST(PipelineText, NestingIndentsByTwoPerLevel) {
  Pipeline inner("inner",
                 {step<TestTransform>(Identity{.name = "a"}), step<TestAnalysis>(Identity{.name = "b", .provides = {"k"}})});
  Pipeline outer("outer", {PipelineStep::from(std::move(inner)), step<TestTransform>(Identity{.name = "c"})});
  // Each level adds two spaces: outer at 0, inner and c at 2, a and b at 4. A head line brings its
  // own newline, while pass lines are only separated by one, so nothing follows c.
  EXPECT_EQ(outer.display(), kDrum + "outer  \n" +
                                 "  " + kDrum + "inner  \n" +
                                 "    \u2699\uFE0F a\n"
                                 "    \U0001F50E b\n"
                                 "  \u2699\uFE0F c");
  // The argument is the starting indent and there is no head line for the list itself: inner
  // starts at 1 and its steps at 1 + 2 = 3.
  EXPECT_EQ(DisplaySteps(outer.steps()).idisplay(1),
            " " + kDrum + "inner  \n   \u2699\uFE0F a\n   \U0001F50E b\n \u2699\uFE0F c");
  EXPECT_EQ(DisplaySteps(std::span<const PipelineStep>()).display(), "");
}

TEST(PipelineText, OnlyTheFirstLineOfAPassTextIsIndented) {
  auto [pass, cf] = make<TestControlFlow>(Identity{.name = "c"}, [](const Model&, const PassContext&) {
    return ControlFlowBranch{};
  }, "one\ntwo\nthree");
  // The indent is put once in front of the whole text, so "two" and "three" stay at column 0. The
  // pass and the step made from it must agree on this.
  EXPECT_EQ(pass->idisplay(4), "    one\ntwo\nthree");
  EXPECT_EQ(cf.idisplay(4), "    one\ntwo\nthree");
}

TEST(PipelineText, ClearKeepsTheName) {
  Pipeline pipeline("keep", {step<TestTransform>(Identity{.name = "a"})});
  pipeline.clear();
  EXPECT_TRUE(pipeline.steps().empty());
  EXPECT_EQ(pipeline.display(), kDrum + "keep  \n");
}

TEST(PipelineText, PlainAndDebugTextsAreTheDisplay) {
  Pipeline pipeline("p", {step<TestAnalysis>(Identity{.name = "b", .provides = {"k"}})});
  pipeline.add_step(PipelineStep::from(Pipeline("inner", {})));
  // The last step is an empty pipeline, so the expected text ends with that pipeline's head-line
  // newline.
  const std::string display = kDrum + "p  \n  \U0001F50E b\n  " + kDrum + "inner  \n";
  EXPECT_EQ(pipeline.display(), display);
  EXPECT_EQ(tessaro_io::format_plain(pipeline), display);
  EXPECT_EQ(tessaro_io::format_debug(pipeline), display);
  // A printer appends to what the sink holds.
  std::string out = "x";
  tessaro_io::CustomFormat<Pipeline>::dbg(pipeline, out, tessaro_io::FormatOpt::standard());
  EXPECT_EQ(out, "x" + display);
}

// Nesting far deeper than a run allows, and than the stack would take if anything recursed: the
// key sets, the text and the freeing go through it level by level.
TEST(PipelineNesting, DeepListsAreWalkedAndFreedWithoutRecursion) {
  auto [leaf, leaf_step] = make<TestTransform>(Identity{.name = "a", .requires_ = {"r"}, .invalidates = {"i"}});
  // The weak pointer observes the leaf without holding it; once `leaf` is reset, only steps keep
  // the pass alive.
  std::weak_ptr<const TestTransform> watch = leaf;
  leaf.reset();
  PipelineStep nested = leaf_step;
  // Reusing `leaf_step` for an analysis drops its hold on the transform, which leaves `nested` as
  // the one remaining holder.
  leaf_step = step<TestAnalysis>(Identity{.name = "b", .provides = {"k"}});
  // Each round wraps the previous step in a new one-step pipeline. The new level holds the old one
  // before `nested` is replaced, so no chain is freed inside the loop.
  for (std::size_t i = 0; i < 100000; ++i) nested = PipelineStep::from(Pipeline("p", {nested}));
  const std::vector<PipelineStep> steps{nested, leaf_step};
  EXPECT_EQ(list(PipelineStepMethods(steps).collect_requires()), (std::vector<std::string>{"r"}));
  EXPECT_EQ(list(PipelineStepMethods(steps).collect_invalidates()), (std::vector<std::string>{"i"}));
  EXPECT_EQ(list(PipelineStepMethods(steps).collect_provides()), (std::vector<std::string>{"k"}));
  // This lets go of one handle to the nesting, but the copy inside `steps` still holds it, so the
  // leaf must not have expired yet.
  nested = leaf_step;
  EXPECT_FALSE(watch.expired());
  const_cast<std::vector<PipelineStep>&>(steps).clear();  // the last holder of the nesting
  EXPECT_TRUE(watch.expired());

  // The text, written once: each level's head line two spaces further in.
  PipelineStep shown = step<TestTransform>(Identity{.name = "a"});
  // The leaf lies below 3000 head lines and so starts after 6000 spaces. Indentation makes the
  // text grow with the square of the depth: about nine million spaces here, but ten billion at the
  // 100000 levels used above.
  std::string expected = std::string(2 * 3000, ' ') + "\u2699\uFE0F a";
  // `i` runs from 2999 down to 0 because the test decrements after comparing. The pipeline added
  // in round i ends up at depth i, which is why its head line gets 2 * i spaces and goes in front
  // of the text so far.
  for (std::size_t i = 3000; i-- > 0;) {
    shown = PipelineStep::from(Pipeline("p", {shown}));
    expected = std::string(2 * i, ' ') + kDrum + "p  \n" + expected;
  }
  EXPECT_EQ(shown.display(), expected);
}

// A pipeline shared by both steps of the next level, sixty times over, is a tree of 2^60 leaves:
// its key sets visit each pipeline once.
TEST(PipelineNesting, SharedPipelinesAreWalkedOnceForTheirKeys) {
  PipelineStep shared = step<TestTransform>(Identity{.name = "a", .requires_ = {"r"}});
  // Both steps are copies of one handle, so a round adds a single pipeline object while doubling
  // the number of paths down to the leaf.
  for (std::size_t i = 0; i < 60; ++i) shared = PipelineStep::from(Pipeline("p", {shared, shared}));
  EXPECT_EQ(list(Pipeline("top", {shared}).requires_()), (std::vector<std::string>{"r"}));
}

TEST(PipelineStepSharing, CopiesShareThePassAndOutliveEachOther) {
  auto [pass, first] = make<TestTransform>(Identity{.name = "shared"});
  std::weak_ptr<const TestTransform> watch = pass;
  pass.reset();
  auto second = std::make_unique<PipelineStep>(first);
  Pipeline copied("p", {first});
  Pipeline copy = copied;
  // From here the holders go one after another: `first` is reassigned, `second` destroyed and
  // `copied` cleared. Only `copy` then keeps the pass, which also shows that clearing a pipeline
  // leaves its copies intact.
  first = step<TestTransform>(Identity{.name = "other"});
  second.reset();
  copied.clear();
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(copy.steps().at(0).display(), "\u2699\uFE0F shared");
  copy.clear();
  EXPECT_TRUE(watch.expired());
}

TEST(PipelineStepSharing, AsAnyRecoversTheConcretePass) {
  auto [pass, s] = make<TestTransform>(Identity{.name = "t"});
  // Alternative 0 of the handle is the transformation kind; `std::get` would throw for a step of
  // another kind.
  const AnyRef any = std::get<0>(s.handle())->as_any();
  // The downcast must yield the very object that was put in, and a null pointer when another
  // concrete type is asked for.
  EXPECT_EQ(any.downcast<TestTransform>(), pass.get());
  EXPECT_EQ(any.downcast<TestAnalysis>(), nullptr);
  EXPECT_EQ(s.kind(), StepKind::Transform);
  EXPECT_EQ(PipelineStep::from(Pipeline("p", {})).kind(), StepKind::Pipeline);
}

TEST(PipelineStepSharing, ANullPassIsAFault) {
  // The pointer type selects the alternative the step would hold. A null one must be refused for a
  // pass and for a nested pipeline alike, with the same text.
  EXPECT_EQ(outcome_of([] { PipelineStep(std::shared_ptr<const ErasedAnalysisPass>()); }),
            "fault: a pipeline step made from a null pass");
  EXPECT_EQ(outcome_of([] { PipelineStep(std::shared_ptr<const Pipeline>()); }),
            "fault: a pipeline step made from a null pass");
}

// Typed passes of each kind: the interfaces are met by what they ask for and no less.
struct Bytesish {
  tessaro_serializer::wire::Bytes serialize() const { return {}; }
  // Static, because no object exists yet when the bytes are read back.
  static Bytesish deserialize(std::span<const std::uint8_t>) { return {}; }
};
struct TypedTransform {
  using artifact_type = Bytesish;
  std::vector<std::string> keys;
  std::string_view id() const { return "test::typed"; }
  std::string_view name() const { return "typed"; }
  std::span<const std::string> requires_() const { return keys; }
  std::span<const std::string> invalidates() const { return keys; }
  Bytesish forward(Model&, const PassContext&) const { return {}; }
  static tessaro_core::solution::Solution backward(const Bytesish&, tessaro_core::solution::Solution s) { return s; }
};
// Declaring `backward` here hides the inherited one, so the type keeps a callable of that name
// with the right parameters but no returned solution. `Reversible` must therefore look at the
// return type too.
struct NotReversible : TypedTransform {
  static void backward(const Bytesish&, tessaro_core::solution::Solution) {}
};
// Its methods without a body need no definition, since the concept checks below never evaluate a
// call. `requires_` returns a vector reference where TypedTransform returns a span, and the
// concept has to accept that.
struct TypedAnalysis {
  using result_type = double;
  std::string_view name() const { return "typed"; }
  std::string_view key() const { return "test::typed"; }
  const std::vector<std::string>& requires_() const;
  double run(const Model&, const PassContext&) const;
};
// Its `run` takes the list of steps instead of a model and context, which is what separates it
// from TypedAnalysis.
struct TypedMeta {
  using result_type = int;
  std::string_view name() const { return "typed"; }
  std::string_view key() const { return "test::typed"; }
  int run(std::span<const PipelineStep>) const;
};
struct TypedControlFlow {
  std::string_view name() const { return "typed"; }
  std::span<const std::string> requires_() const;
  std::span<const std::string> provides() const;
  std::span<const std::string> invalidates() const;
  ControlFlowBranch run(const Model&, const PassContext&) const;
  std::string display() const;
};
// The `forward` declared here hides the inherited one and returns the artifact paired with a
// result. That makes the type a composite pass and at the same time stops it from being a plain
// transformation pass.
struct TypedComposite : TypedTransform {
  using result_type = int;
  std::string_view provides() const { return "test::typed"; }
  std::pair<Bytesish, int> forward(Model&, const PassContext&) const;
};

// These checks run at compile time, so a concept that becomes too strict or too loose stops the
// build instead of failing a test. Each negative case uses a type that comes close.
static_assert(Artifact<Bytesish> && !Artifact<int>);
static_assert(TransformationPass<TypedTransform> && Reversible<TypedTransform> && !Reversible<NotReversible>);
static_assert(AnalysisPass<TypedAnalysis> && !AnalysisPass<TypedTransform>);
static_assert(MetaAnalysisPass<TypedMeta> && !MetaAnalysisPass<TypedAnalysis>);
static_assert(ControlFlowPass<TypedControlFlow> && !ControlFlowPass<TypedAnalysis>);
static_assert(CompositePass<TypedComposite> && !CompositePass<TypedTransform> && !TransformationPass<TypedComposite>);

}  // namespace

// The if-else control-flow pass: its key sets, its choice of branch alone and inside a run, and
// its tree text. Unnamed passes are numbered in a process of their own (tests/solo).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "error_of.hpp"
#include "test_passes.hpp"
#include "transform/analysis/max_bias.hpp"
#include "transform/control_flow/ifelse/pass.hpp"
#include "transform/transformation/eq_constr_to_quad_pen/pass.hpp"
#include "transpiler/manager.hpp"

namespace {

using namespace test_passes;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_transform::into_step;
using tessaro_transform::analysis::MaxBiasAnalysis;
using tessaro_transform::control_flow::ifelse::ConditionPredicate;
using tessaro_transform::control_flow::ifelse::IfElsePass;
using tessaro_transform::transformation::eq_constr_to_quad_pen::EqualityConstraintsToQuadraticPenaltyPass;
using tessaro_types::Sense;

class Condition final : public ConditionPredicate {
 public:
  using Fn = std::function<bool(const Model&, const PassContext&)>;
  explicit Condition(Fn fn) : fn_(std::move(fn)) {}
  bool eval(const Model& model, const PassContext& context) const override {
    ++calls;
    return fn_(model, context);
  }
  mutable int calls = 0;

 private:
  Fn fn_;
};

std::shared_ptr<const ConditionPredicate> always(bool answer) {
  return std::make_shared<const Condition>([answer](const Model&, const PassContext&) { return answer; });
}

Keys keys(std::span<const std::string> list) { return {list.begin(), list.end()}; }

PipelineStep T(std::string name, Keys requires_ = {}) {
  return step<TestTransform>(Identity{.name = std::move(name), .requires_ = std::move(requires_)});
}

// The text of an if-else pass named `name` over the two branches.
std::string text(std::vector<PipelineStep> then, std::vector<PipelineStep> otherwise, std::string name = "ie") {
  return IfElsePass(always(true), std::move(then), std::move(otherwise), std::move(name)).display();
}

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

const std::string kGear = "\u2699\uFE0F ";
const std::string kSpaces(8, ' ');

// ---- key sets and names ----

TEST(IfElseKeys, AreUnionsOverBothBranchesSoValidationNeedsWhatABranchProvidesItself) {
  // The then-branch provides max-bias and then needs it; the union still requires it.
  const IfElsePass pass(always(true),
                        {into_step(MaxBiasAnalysis()), into_step(EqualityConstraintsToQuadraticPenaltyPass(1.0))}, {},
                        "ie");
  EXPECT_EQ(pass.name(), "ie");
  EXPECT_EQ(keys(pass.requires_()), Keys{"tessaro::max-bias"});
  EXPECT_EQ(keys(pass.provides()), Keys{"tessaro::max-bias"});
  EXPECT_TRUE(pass.invalidates().empty());

  const PipelineStep step = into_step(pass);
  EXPECT_EQ(step.kind(), tessaro_transpiler::StepKind::ControlFlow);
  EXPECT_EQ(error_of([&] { PassManager::from_steps({step}).run(Model("m", Sense::Minimize)); }),
            "compilation error: validation failed: pass 'ie' requires 'tessaro::max-bias' to be satisfied first");
  // Provided first, the same list validates and runs.
  EXPECT_EQ(error_of([&] {
              PassManager::from_steps({into_step(MaxBiasAnalysis()), step}).run(Model("m", Sense::Minimize));
            }),
            "");
}

TEST(IfElseKeys, ComeSortedAndOnceFromEitherBranch) {
  Pipeline nested("n", {step<TestAnalysis>(Identity{.name = "an", .requires_ = {"a"}, .provides = {"p"}})});
  const IfElsePass pass(
      always(false),
      {T("t1", {"b"}), step<TestTransform>(Identity{.name = "t2", .invalidates = {"z", "x"}})},
      {PipelineStep::from(std::move(nested)), T("t3", {"b", "a"}),
       step<TestTransform>(Identity{.name = "t4", .invalidates = {"x"}})});
  EXPECT_EQ(keys(pass.requires_()), (Keys{"a", "b"}));
  EXPECT_EQ(keys(pass.invalidates()), (Keys{"x", "z"}));
  EXPECT_EQ(keys(pass.provides()), Keys{"p"});
}

TEST(IfElseStep, ErasedFormReportsThePassAndGivesItBack) {
  const PipelineStep then_step = T("a");
  const IfElsePass pass(always(true), {then_step}, {}, "p");
  const PipelineStep step = into_step(pass);
  const ErasedControlFlowPass& erased = *std::get<3>(step.handle());
  EXPECT_EQ(erased.name(), "p");
  EXPECT_EQ(erased.display(), pass.display());
  EXPECT_EQ(erased.idisplay(2), "  " + pass.display());
  const IfElsePass* back = erased.as_any().downcast<IfElsePass>();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->name(), "p");
  // The copy in the step shares the condition and the branch's passes.
  EXPECT_EQ(back->condition(), pass.condition());
  EXPECT_EQ(std::get<0>(back->then().at(0).handle()), std::get<0>(then_step.handle()));
}

// ---- choosing a branch ----

TEST(IfElseRun, NamesTheBranchAndSharesItsSteps) {
  const PipelineStep a = T("a");
  const PipelineStep b = T("b");
  const Model model("m", Sense::Minimize);
  const tessaro_transpiler::AnalysisManager cache;
  for (const bool answer : {true, false}) {
    const IfElsePass pass(always(answer), {a}, {b, a}, "p");
    const ControlFlowBranch branch = pass.run(model, PassContext(cache));
    EXPECT_EQ(branch.name, answer ? "p-then" : "p-else");
    const std::vector<PipelineStep>& chosen = answer ? pass.then() : pass.otherwise();
    ASSERT_EQ(branch.steps.size(), chosen.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      EXPECT_EQ(std::get<0>(branch.steps[i].handle()), std::get<0>(chosen[i].handle()));
    }
  }
}

TEST(IfElseRun, InARunTheBranchWorksOnTheSameModelAndCacheAndIsRecorded) {
  // Before: an analysis stores "k". The condition reads it and the model; the branch renames the
  // model and stores "k2"; the step after the if-else sees the renamed model.
  auto [before, before_step] = make<TestAnalysis>(Identity{.name = "A", .provides = {"k"}});
  std::string seen_name;
  auto [inside, inside_step] = make<TestTransform>(Identity{.name = "T"}, [&](Model& model, const PassContext& c) {
    EXPECT_EQ(c.fetch<std::string>("k"), "A");
    model.set_name("renamed");
  });
  auto [inside_analysis, inside_analysis_step] = make<TestAnalysis>(Identity{.name = "A2", .provides = {"k2"}});
  auto [other, other_step] = make<TestTransform>(Identity{.name = "O"});
  auto [after, after_step] = make<TestTransform>(
      Identity{.name = "after"}, [&](Model& model, const PassContext&) { seen_name = model.name(); });
  auto condition = std::make_shared<const Condition>([](const Model& model, const PassContext& c) {
    return model.name() == "m" && c.fetch<std::string>("k") == "A";
  });
  const IfElsePass pass(condition, {inside_step, inside_analysis_step}, {other_step}, "p");

  const auto output =
      PassManager::from_steps({before_step, into_step(pass), after_step}).run(Model("m", Sense::Minimize));
  EXPECT_EQ(condition->calls, 1);
  EXPECT_EQ(outline(output.record), "A(A) C(p>p-then)[T(T) A(A2)] T(after)");
  EXPECT_EQ(output.record.entries.at(1),
            control_flow_entry("p", "p-then",
                               {{transform_entry("test::T", "T", {"test::T", {'T'}}), analysis_entry("A2")}}));
  EXPECT_EQ(seen_name, "renamed");
  EXPECT_EQ(output.model.name(), "renamed");
  EXPECT_EQ(output.cache.fetch<std::string>("k2"), "A2");
  EXPECT_EQ(other->calls(), 0u);
}

TEST(IfElseRun, AConditionsErrorComesBackUnchangedAndNoBranchStepRuns) {
  auto [inside, inside_step] = make<TestTransform>(Identity{.name = "T"});
  auto [other, other_step] = make<TestTransform>(Identity{.name = "O"});
  auto [after, after_step] = make<TestTransform>(Identity{.name = "after"});
  auto condition = std::make_shared<const Condition>([](const Model&, const PassContext&) -> bool {
    throw TessaroError(ErrorKind::Computation, "the condition failed");
  });
  const IfElsePass pass(condition, {inside_step}, {other_step}, "p");
  try {
    PassManager::from_steps({into_step(pass), after_step}).run(Model("m", Sense::Minimize));
    ADD_FAILURE() << "the run succeeded";
  } catch (const TessaroError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::Computation);
    EXPECT_EQ(error.text(), "the condition failed");
  }
  EXPECT_EQ(inside->calls() + other->calls() + after->calls(), 0u);
  // Alone, likewise.
  const tessaro_transpiler::AnalysisManager cache;
  EXPECT_EQ(error_of([&] { pass.run(Model("m", Sense::Minimize), PassContext(cache)); }),
            TessaroError(ErrorKind::Computation, "the condition failed").plain_text());
}

// ---- the tree text ----

TEST(IfElseText, BothBranchesEmptyIsOneLine) { EXPECT_EQ(text({}, {}, "e"), "\u2754 e (empty)"); }

TEST(IfElseText, OneStepEachSide) {
  const std::string expected = "\u2754 ie " + repeat("\u2500", 12) + "\u2510\n" +
                               "   \u2514 \u2714" + std::string(11, ' ') + "\u274C" + std::string(6, ' ') + "\n" +
                               kSpaces + "\u2514 " + kGear + "a" + std::string(7, ' ') + "\u2514 \U0001F50E max-bias";
  const std::string shown = text({T("a")}, {into_step(MaxBiasAnalysis())});
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(shown.size(), 122u);
}

TEST(IfElseText, MarksFollowTheCellsOfEachColumn) {
  // Three then-steps beside one: the else mark stops at the last else-line, and the empty
  // else-cells still get the mark's space and the then-cell's padding.
  const std::string pad(5, ' ');
  EXPECT_EQ(text({T("a"), T("b"), T("c")}, {T("d")}),
            "\u2754 ie " + repeat("\u2500", 12) + "\u2510\n" +
                "   \u2514 \u2714" + std::string(11, ' ') + "\u274C" + std::string(6, ' ') + "\n" +
                kSpaces + "\u251C " + kGear + "a" + pad + "  \u2514 " + kGear + "d\n" +
                kSpaces + "\u251C " + kGear + "b" + pad + std::string(3, ' ') + "\n" +
                kSpaces + "\u2514 " + kGear + "c" + pad + std::string(3, ' '));
  // One then-step beside two: the padded blank then-cell keeps its mark.
  const std::string two = text({T("a")}, {T("b"), T("c")});
  const std::size_t rows = two.find("\n", two.find("\n") + 1) + 1;
  EXPECT_EQ(two.substr(rows), kSpaces + "\u251C " + kGear + "a" + std::string(7, ' ') + "\u251C " + kGear + "b\n" +
                                  kSpaces + "\u2514" + std::string(11, ' ') + "\u2514 " + kGear + "c");
}

TEST(IfElseText, NegativeWidthsCountAsZero) {
  // An empty then-branch: W = 0, so "✔" and "❌" go unpadded, and a long name gets no rule.
  EXPECT_EQ(text({}, {T("a")}, "long-name-here"),
            "\u2754 long-name-here \u2510\n   \u2514 \u2714     \u274C\n" + std::string(11, ' ') + "\u2514 " + kGear +
                "a");
  // A name longer than the then-lines by more than six bytes.
  const std::string long_name = text({T("a")}, {}, "a-name-of-16-byt");
  EXPECT_EQ(long_name.substr(0, long_name.find('\n')), "\u2754 a-name-of-16-byt \u2510");
}

TEST(IfElseText, ANestedPipelineGivesOneRowPerLine) {
  Pipeline inner("pl", {T("a"), T("b")});
  const std::string drum = "\xF0\x9F\x9B\xA2\xEF\xB8\x8F ";
  // Then-lines: "🛢️ pl  " (12 bytes, 6 columns), "  ⚙️ a" and "  ⚙️ b" (10 bytes, 5 columns).
  const std::string shown = text({PipelineStep::from(std::move(inner))}, {T("c")});
  EXPECT_EQ(shown, "\u2754 ie " + repeat("\u2500", 16) + "\u2510\n" +
                       "   \u2514 \u2714" + std::string(15, ' ') + "\u274C" + std::string(10, ' ') + "\n" +
                       kSpaces + "\u251C " + drum + "pl  " + std::string(6, ' ') + "  \u2514 " + kGear + "c\n" +
                       kSpaces + "\u251C   " + kGear + "a" + std::string(7, ' ') + "   \n" +
                       kSpaces + "\u2514   " + kGear + "b" + std::string(7, ' ') + "   ");
}

// If-else passes nested in their branches far deeper than a run allows: made, walked for their
// keys and freed level by level. Their text (which widens threefold per level) is shown a few levels
// deep, each level around the text of the one inside.
TEST(IfElseNesting, DeepBranchesAreWalkedAndFreedWithoutRecursion) {
  auto [leaf, leaf_step] = make<TestTransform>(Identity{.name = "a", .requires_ = {"r"}});
  std::weak_ptr<const TestTransform> watch = leaf;
  leaf.reset();
  PipelineStep nested = std::move(leaf_step);
  for (std::size_t i = 0; i < 100000; ++i) {
    nested = into_step(IfElsePass(always(true), {nested}, {PipelineStep::from(Pipeline("q", {nested}))}, "n"));
  }
  const auto& pass = *std::get<std::shared_ptr<const ErasedControlFlowPass>>(nested.handle());
  EXPECT_EQ(std::vector<std::string>(pass.requires_().begin(), pass.requires_().end()),
            std::vector<std::string>{"r"});
  EXPECT_FALSE(watch.expired());
  nested = T("b");
  EXPECT_TRUE(watch.expired());

  PipelineStep shown = T("a");
  for (int depth = 0; depth < 4; ++depth) {
    const std::string inner = shown.display();
    IfElsePass outer(always(true), {shown}, {T("b")}, "o");
    // The text the pass composes around its branches' own texts, as when it asked for them itself.
    EXPECT_EQ(outer.display(), outer.compose_display(std::vector<std::string>{inner, T("b").display()}));
    shown = into_step(std::move(outer));
  }
}

TEST(IfElseText, AnIfElseInsideABranchShowsItsWholeTree) {
  const IfElsePass inner(always(true), {}, {}, "in");
  const std::string shown = text({}, {into_step(inner)});
  EXPECT_EQ(shown.substr(shown.rfind('\n') + 1), std::string(11, ' ') + "\u2514 \u2754 in (empty)");
}

}  // namespace

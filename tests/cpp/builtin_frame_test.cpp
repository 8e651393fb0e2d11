// The frame of the built-in passes: identities and texts of their steps, the concrete pass behind a
// step, tagging and untagging, backward callbacks and their registration. Two test rows stand for
// the kinds of transformation the frame also serves: one without artifact data, one whose tag is
// not its identifier.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error_of.hpp"
#include "transform/analysis/check_model_specs.hpp"
#include "transform/analysis/max_bias.hpp"
#include "transform/analysis/min_val_in_constr.hpp"
#include "transform/analysis/specs.hpp"
#include "transform/register.hpp"
#include "transform/transformation/change_sense/pass.hpp"
#include "transform/transformation/eq_constr_to_quad_pen/pass.hpp"
#include "transform/transformation/ge_to_le/pass.hpp"
#include "transform/transformation/integer_to_binary/pass.hpp"
#include "transform/transformation/le_to_eq/pass.hpp"
#include "transpiler/manager.hpp"
#include "transpiler/registry.hpp"

namespace {

using namespace tessaro_transform;
using tessaro_core::Model;
using tessaro_core::solution::Solution;
using tessaro_transform::analysis::CheckModelSpecsAnalysis;
using tessaro_transform::transformation::change_sense::ChangeSensePass;
using tessaro_transform::transformation::change_sense::ChangeSensePassArtifact;
using tessaro_transpiler::ErasedAnalysisPass;
using tessaro_transpiler::ErasedTransformPass;
using tessaro_transpiler::StepKind;
using tessaro_types::Sense;
using Keys = std::vector<std::string>;

// A transformation whose artifact carries nothing; it renames the model.
class NoDataPass : public BuiltinTransformation<"test::no-data", "no-data"> {
 public:
  using artifact_type = EmptyArtifact;
  // The new name is the visible sign that `forward` ran on the caller's model, since the artifact
  // has nothing to show. The class declares no `backward` of its own.
  EmptyArtifact forward(Model& model, const PassContext&) const {
    model.set_name("renamed");
    return {};
  }
};

// A transformation tagging its artifacts with another pass's identifier, as le-to-eq does.
class OtherTagPass : public BuiltinTransformation<"test::other-tag", "other-tag", "test::tag"> {
 public:
  using artifact_type = ChangeSensePassArtifact;
  // Reports a change whatever the model, so the artifact has data whose serialised form can be
  // compared.
  ChangeSensePassArtifact forward(Model&, const PassContext&) const { return {true}; }
  // Static, so it has no pass object to ask: whatever it needs to undo the change must be in the
  // artifact.
  static Solution backward(const ChangeSensePassArtifact& artifact, Solution solution) {
    if (artifact.did_change) solution.set_sense(Sense::Maximize);
    return solution;
  }
};

// Index 0 of a step's handle is the transformation and index 1 the analysis, so the caller must
// know the kind of step. The reference is to the pass the step holds, so a step has to live as
// long as it is used. A temporary step lasts to the end of its full expression, long enough for a
// `run` called on the spot.
const ErasedTransformPass& transform_of(const PipelineStep& step) { return *std::get<0>(step.handle()); }
const ErasedAnalysisPass& analysis_of(const PipelineStep& step) { return *std::get<1>(step.handle()); }

// Texts with symbols are compared as numbers, so that a failure shows the bytes that differ, also
// where the two texts would look alike.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// In the expected display text below the literal is split before the name, because the c of
// "change-sense" is a hexadecimal digit and would otherwise be read as part of the escape before
// it.
TEST(BuiltinFrame, TransformationIdentityAndText) {
  const PipelineStep step = into_step(ChangeSensePass(Sense::Maximize));
  ASSERT_EQ(step.kind(), StepKind::Transform);
  const ErasedTransformPass& pass = transform_of(step);
  EXPECT_EQ(pass.id(), "tessaro::change-sense");
  EXPECT_EQ(pass.name(), "change-sense");
  EXPECT_TRUE(pass.requires_().empty());
  // Copied into a vector so that content and order are compared in one step: exactly one key, the
  // one the specs analysis stores under.
  EXPECT_EQ(Keys(pass.invalidates().begin(), pass.invalidates().end()), Keys{"tessaro::specs"});
  // The gear, U+FE0F, a space, the name; no line feed.
  EXPECT_EQ(bytes_of(step.display()),
            bytes_of("\xE2\x9A\x99\xEF\xB8\x8F\x20"
                     "change-sense"));
  EXPECT_EQ(step.idisplay(2), "  " + step.display());
}

TEST(BuiltinFrame, AnalysisIdentityAndText) {
  // An analysis is known by its key, the one its result is cached under, where a transformation
  // has an identifier. In each row the key is the name with the library's prefix.
  struct Row {
    PipelineStep step;
    std::string_view name;
    std::string_view key;
  };
  const Row rows[] = {
      {into_step(analysis::SpecsAnalysis()), "specs", "tessaro::specs"},
      {into_step(CheckModelSpecsAnalysis({})), "check-specs", "tessaro::check-specs"},
      {into_step(analysis::MaxBiasAnalysis()), "max-bias", "tessaro::max-bias"},
      {into_step(analysis::MinValueForConstraintAnalysis()), "min-value-for-constraint",
       "tessaro::min-value-for-constraint"},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(row.step.kind(), StepKind::Analysis);
    const ErasedAnalysisPass& pass = analysis_of(row.step);
    EXPECT_EQ(pass.name(), row.name);
    EXPECT_EQ(pass.key(), row.key);
    EXPECT_TRUE(pass.requires_().empty());
    EXPECT_EQ(bytes_of(pass.display()), bytes_of("\xF0\x9F\x94\x8E\x20" + std::string(row.name)));
  }
}

TEST(BuiltinFrame, StepGivesBackTheConcretePassSharedByItsCopies) {
  const PipelineStep step = into_step(ChangeSensePass(Sense::Maximize));
  const PipelineStep copy = step;  // NOLINT(performance-unnecessary-copy-initialization)
  const ChangeSensePass* pass = transform_of(step).as_any().downcast<ChangeSensePass>();
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->sense(), Sense::Maximize);
  // The same address, not just an equal pass: copying a step does not copy the pass inside it.
  EXPECT_EQ(transform_of(copy).as_any().downcast<ChangeSensePass>(), pass);
  // Asking for the wrong type gives null and does not throw, so callers have to test the pointer.
  EXPECT_EQ(transform_of(step).as_any().downcast<NoDataPass>(), nullptr);

  tessaro_types::Specs required;
  required.max_degree = 2;
  const PipelineStep check = into_step(CheckModelSpecsAnalysis(required));
  const auto* checker = analysis_of(check).as_any().downcast<CheckModelSpecsAnalysis>();
  ASSERT_NE(checker, nullptr);
  EXPECT_EQ(checker->specs(), required);
}

TEST(BuiltinFrame, Tagging) {
  Model model;
  // Left empty, as neither of the two test passes reads a result from the context.
  const tessaro_transpiler::AnalysisManager cache;
  const PassContext context(cache);

  // With data: the row's tag (here not the identifier) and the serialised artifact.
  const ErasedArtifact tagged = transform_of(into_step(OtherTagPass())).run(model, context);
  EXPECT_EQ(tagged.type_tag, "test::tag");
  EXPECT_EQ(tagged.data, ChangeSensePassArtifact{true}.serialize());
  // Tagging and untagging are inverse: the artifact read back equals the one `forward` returned.
  EXPECT_EQ(unerase_artifact<OtherTagPass>(tagged), ChangeSensePassArtifact{true});

  // Without data: the identifier and zero bytes; untagging never reads the data.
  const ErasedArtifact empty = transform_of(into_step(NoDataPass())).run(model, context);
  // Shows that the erased `run` passes the caller's model on to `forward` and not a copy.
  EXPECT_EQ(model.name(), "renamed");
  EXPECT_EQ(empty, (ErasedArtifact{"test::no-data", {}}));
  const ErasedArtifact junk{"test::no-data", bytes_of("not a container")};
  EXPECT_EQ(backward_callback<NoDataPass>(junk, Solution(Sense::Maximize)).sense(), Sense::Maximize);
}

TEST(BuiltinFrame, UntaggingComparesTheWholeTag) {
  // The data is a valid artifact each time, so the tag is the only thing that can fail.
  const auto callback = [](std::string tag) {
    return error_of([&] {
      backward_callback<ChangeSensePass>(ErasedArtifact{std::move(tag), ChangeSensePassArtifact{true}.serialize()},
                                         Solution());
    });
  };
  // The tags differ in case, by a trailing space, by a missing last letter and by being empty, so
  // a comparison that ignored case, trimmed the text or looked only at a prefix would let one
  // through.
  for (const std::string found : {"tessaro::Change-sense", "tessaro::change-sense ", "tessaro::change-sens", ""}) {
    EXPECT_EQ(callback(found),
              "compilation error: artifact type mismatch: expected 'tessaro::change-sense', found '" + found + "'");
  }
  // The identifier of a pass whose tag differs is a mismatch too, also without data.
  EXPECT_EQ(error_of([] { unerase_artifact<OtherTagPass>({"test::other-tag", {}}); }),
            "compilation error: artifact type mismatch: expected 'test::tag', found 'test::other-tag'");
  // The tag is checked even for a pass whose data is never read.
  EXPECT_EQ(error_of([] { unerase_artifact<NoDataPass>({"test::No-data", {}}); }),
            "compilation error: artifact type mismatch: expected 'test::no-data', found 'test::No-data'");
}

// Looks the callback up inside `with`, which hands the registry to the lambda, and returns the
// function pointer so that tests can compare it with the expected one.
tessaro_transpiler::BackwardFn registered(std::string_view id) {
  return tessaro_transpiler::backward_registry().with(
      [id](tessaro_transpiler::BackwardRegistry& registry) { return registry.lookup(id); });
}

// Has the signature of a backward callback but is not one of the library's, so finding it in the
// registry means that nothing has replaced it.
Solution unchanged(const ErasedArtifact&, Solution solution) { return solution; }

TEST(BuiltinFrame, BothEntryPointsRegisterTheCallbacks) {
  for (void (*entry)() : {&tessaro_transform::register_backward, &transformation::register_backward}) {
    // Overwrites the row before each entry point is called. Without this the second round could
    // pass on what the first one registered; with it the check holds only if the entry point under
    // test puts the callback back.
    tessaro_transpiler::register_backward_fn("tessaro::change-sense", &unchanged);
    entry();
    EXPECT_EQ(registered("tessaro::change-sense"), &backward_callback<ChangeSensePass>);
  }
}

TEST(BuiltinFrame, RowsOfTheIntegerAndConstraintPasses) {
  using namespace transformation;
  struct Row {
    PipelineStep step;
    std::string_view id, name;
    // The cache keys the pass needs before it can run. They are the keys of the max-bias and
    // min-value analyses, so in a pipeline these have to come before the penalty and the le-to-eq
    // pass.
    Keys requires_keys;
    tessaro_transpiler::BackwardFn callback;
  };
  const std::vector<Row> rows = {
      {into_step(eq_constr_to_quad_pen::EqualityConstraintsToQuadraticPenaltyPass(1.0)),
       "tessaro::equality-constraints-to-quadratic-penalty", "equality-constraints-to-quadratic-penalty",
       {"tessaro::max-bias"}, &backward_callback<eq_constr_to_quad_pen::EqualityConstraintsToQuadraticPenaltyPass>},
      {into_step(ge_to_le::GeToLeConstraintsPass()), "tessaro::ge-to-le-constraints", "ge-to-le-constraints", {},
       &backward_callback<ge_to_le::GeToLeConstraintsPass>},
      {into_step(integer_to_binary::IntegerToBinaryPass()), "tessaro::integer-to-binary", "integer-to-binary", {},
       &backward_callback<integer_to_binary::IntegerToBinaryPass>},
      {into_step(le_to_eq::LeToEqConstraintsPass()), "tessaro::le-to-eq-constraints", "le-to-eq-constraints",
       {"tessaro::min-value-for-constraint"}, &backward_callback<le_to_eq::LeToEqConstraintsPass>},
  };
  // The lookups below need the callbacks in place; registering them here keeps this test
  // independent of which tests ran before it.
  tessaro_transform::register_backward();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const ErasedTransformPass& pass = transform_of(row.step);
    EXPECT_EQ(pass.id(), row.id);
    EXPECT_EQ(pass.name(), row.name);
    EXPECT_EQ(Keys(pass.requires_().begin(), pass.requires_().end()), row.requires_keys);
    // Unlike change-sense, none of these four passes names a cached result to drop.
    EXPECT_TRUE(pass.invalidates().empty());
    EXPECT_EQ(row.step.display(), "\u2699\uFE0F " + std::string(row.name));
    EXPECT_EQ(registered(row.id), row.callback);
  }
  // The passes without artifact data leave their identifier and no bytes.
  Model model;
  const tessaro_transpiler::AnalysisManager cache;
  // Row 1 is the ge-to-le pass, run on an empty model; it asks for no cached result, so an empty
  // cache will do.
  const ErasedArtifact erased = transform_of(rows[1].step).run(model, PassContext(cache));
  EXPECT_EQ(erased.type_tag, "tessaro::ge-to-le-constraints");
  EXPECT_TRUE(erased.data.empty());
}

TEST(BuiltinFrame, RecordReplaysThroughTheRegisteredCallback) {
  // The replay at the end finds its callback through the registry, so this has to come before
  // `backward`.
  tessaro_transform::register_backward();
  Model model("m", Sense::Maximize);
  // The model maximises and the pass asks for minimising, so the sense really changes and the
  // replay has something to undo.
  const tessaro_transpiler::TransformationOutput out =
      tessaro_transpiler::PassManager().add_step(into_step(ChangeSensePass(Sense::Minimize))).run(std::move(model));
  ASSERT_EQ(out.record.entries.size(), 1u);
  const auto& entry = std::get<tessaro_transpiler::PassEntry::Transform>(out.record.entries[0].value);
  EXPECT_EQ(entry.pass_id, "tessaro::change-sense");
  EXPECT_EQ(entry.pass_name, "change-sense");
  EXPECT_EQ(entry.artifact.type_tag, "tessaro::change-sense");

  // Has the sense of the transformed model, as a solver's answer to it would.
  Solution solution(Sense::Minimize);
  solution.set_obj_values(std::vector<double>{1.5, -2.0});
  // The record first moves the objective values into the raw energies: only the sense flips.
  const Solution back = out.record.backward(solution);
  // Back to the sense of the model before the pass.
  EXPECT_EQ(back.sense(), Sense::Maximize);
  EXPECT_FALSE(back.obj_values().has_value());
  // The numbers keep their signs: 1.5 and -2 are moved, not negated.
  EXPECT_EQ(back.raw_energies(), (std::vector<double>{1.5, -2.0}));

  // A tag that does not match stops the replay with the callback's error.
  tessaro_transpiler::TransformationRecord wrong = out.record;
  // Changes only the tag, in a copy of the record. The entry's `pass_id` stays, and the error
  // still expects change-sense, so the callback is chosen by the pass identifier and not by the
  // tag.
  std::get<tessaro_transpiler::PassEntry::Transform>(wrong.entries[0].value).artifact.type_tag = "tessaro::binary-spin";
  EXPECT_EQ(error_of([&] { wrong.backward(solution); }),
            "compilation error: artifact type mismatch: expected 'tessaro::change-sense', found 'tessaro::binary-spin'");
}

}  // namespace

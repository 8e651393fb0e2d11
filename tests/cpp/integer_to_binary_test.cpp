// The integer-to-binary pass: its weights, forward on models (bounds of every kind, name clashes),
// backward on solutions, its artifact's message and bytes, and its step in a run.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "hex_bytes.hpp"
#include "pass_support.hpp"
#include "transform/register.hpp"
#include "transform/transformation/integer_to_binary/pass.hpp"
#include "transform/transformation/integer_to_binary/ser_artifact.hpp"
#include "transpiler/manager.hpp"

namespace {

using namespace tessaro_transform::transformation::integer_to_binary;
using tessaro_core::Constraint;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::VarRef;
using tessaro_core::solution::ColumnKind;
using tessaro_core::solution::Solution;
using tessaro_transform::into_step;
using tessaro_types::Bound;
using tessaro_types::Bounds;
using tessaro_types::LazyBounds;
using tessaro_types::Vtype;

using pass_support::kContext;
using pass_support::with_rows;

using Weights = std::vector<std::pair<std::string, std::uint64_t>>;

// Copies the inner map in its iteration order, so comparing the result with a list checks the
// order of the binaries as well as their weights. A name the artifact does not hold makes at()
// throw, which fails the test instead of yielding an empty list.
Weights weights_in(const IntegerToBinaryArtifact& artifact, const std::string& name) {
  const auto& inner = artifact.varmap.at(name);
  return {inner.begin(), inner.end()};
}

// The objective's linear coefficients by variable name, in the term walk's order, and its offset.
std::vector<std::pair<std::string, double>> linear_of(const Model& model) {
  std::vector<std::pair<std::string, double>> out;
  for (const tessaro_core::Item& item : model.objective().items()) {
    // An item with exactly one variable is a linear term. Items of any other degree are passed
    // over, so a comparison with this list says nothing about them.
    if (item.vars.size() == 1) out.emplace_back(item.vars[0].name(), item.bias);
  }
  return out;
}

// The weights are 1, 2, 4 and so on while they fit, then whatever remains. For 10, 1 + 2 + 4 = 7
// leaves 3, giving {1, 2, 4, 3}; for 7 nothing remains. Because the sum equals the range, the
// binaries reach each value from 0 to the range and none above it. A range of 0 needs no binary.
TEST(IntegerToBinary, WeightsAddUpToTheRange) {
  const std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> table = {
      {0, {}},        {1, {1}},          {2, {1, 1}},       {3, {1, 2}},
      {4, {1, 2, 1}}, {5, {1, 2, 2}},    {7, {1, 2, 4}},    {8, {1, 2, 4, 1}},
      {10, {1, 2, 4, 3}}};
  for (const auto& [range, weights] : table) EXPECT_EQ(weights_of(range), weights) << range;
  // The largest range accepted, 2^62 - 1, is the sum of 2^0 to 2^61: 62 weights with no remainder.
  // The shift starts from a 64-bit one because shifting a plain int that far is undefined.
  const std::uint64_t largest = (std::uint64_t{1} << 62) - 1;
  const std::vector<std::uint64_t> w = weights_of(largest);
  // ASSERT rather than EXPECT, so that a wrong size ends the test before back() reads the vector.
  ASSERT_EQ(w.size(), 62u);
  EXPECT_EQ(w.back(), std::uint64_t{1} << 61);
}

// The range 5 splits into weights 1, 2 and 2, and each use of n is replaced by the weighted sum of
// its binaries. The objective's coefficient 3 therefore becomes 3, 6 and 6, while the constraint's
// coefficient 1 becomes the weights themselves.
TEST(IntegerToBinary, ForwardExpandsEachInteger) {
  Model model;
  const VarRef n = model.add_var("n", Vtype::Integer, LazyBounds{0.0, 5.0});
  const VarRef x = model.add_var("x", Vtype::Binary, std::nullopt);
  const VarRef r = model.add_var("r", Vtype::Real, LazyBounds{-1.0, 1.0});
  model.set_objective(3.0 * n + x + r);
  model.constraints().add_constraint(Constraint(n + x, 4.0, tessaro_types::Comparator::Le), "c0");
  // forward rewrites the model in place and returns what backward needs later: the weights and the
  // offset of each integer. The references x and r stay usable afterwards, n does not.
  const IntegerToBinaryArtifact artifact = IntegerToBinaryPass().forward(model, kContext);
  EXPECT_EQ(weights_in(artifact, "n"), (Weights{{"n_b0", 1}, {"n_b1", 2}, {"n_b2", 2}}));
  EXPECT_EQ(artifact.offsetmap.at("n"), 0);
  EXPECT_FALSE(model.environment().contains("n"));
  EXPECT_EQ(model.var("n_b2").bounds(), (Bounds{0.0, 1.0}));
  // The terms that were there already, x and r, keep their places, and the new binaries follow in
  // weight order.
  EXPECT_EQ(linear_of(model), (std::vector<std::pair<std::string, double>>{
                                  {"x", 1.0}, {"r", 1.0}, {"n_b0", 3.0}, {"n_b1", 6.0}, {"n_b2", 6.0}}));
  EXPECT_EQ(model.objective().offset(), 0.0);
  const Expression& lhs = model.constraints()["c0"].lhs();
  // In the row n has coefficient 1, so n_b1 enters with its weight 2.
  EXPECT_EQ(lhs.linear(model.var("n_b1").id()), 2.0);
  EXPECT_EQ(lhs.linear(x.id()), 1.0);
  // Binary, real and other variables stay.
  EXPECT_EQ(model.environment().num_variables(), 5u);
}

// An integer is replaced by its lower bound plus the weighted binaries. For bounds -3 to 5 and
// coefficient 2, the range 8 gives weights 1, 2, 4, 1, the objective's coefficients become 2, 4,
// 8, 2 and its offset 2 * -3 = -6. With equal bounds no binary is made, and the variable turns
// into a constant.
TEST(IntegerToBinary, BoundsGiveOffsetAndBinaries) {
  struct Case {
    double lower, upper, coefficient;
    Weights weights;
    double offset;  // of the objective
  };
  const std::vector<Case> cases = {
      {2, 9, 1, {{"n_b0", 1}, {"n_b1", 2}, {"n_b2", 4}}, 2},
      {-3, 5, 2, {{"n_b0", 1}, {"n_b1", 2}, {"n_b2", 4}, {"n_b3", 1}}, -6},
      {0, 1, 1, {{"n_b0", 1}}, 0},
      {4, 4, 1, {}, 4},
      {-7, -7, 2, {}, -14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lower);
    Model model;
    const VarRef n = model.add_var("n", Vtype::Integer, LazyBounds{c.lower, c.upper});
    model.set_objective(c.coefficient * n);
    const IntegerToBinaryArtifact artifact = IntegerToBinaryPass().forward(model, kContext);
    EXPECT_EQ(weights_in(artifact, "n"), c.weights);
    // The artifact stores the lower bound itself, whatever the coefficient, since backward
    // rebuilds the variable's value and not its share of the objective. The offset checked next is
    // the scaled one.
    EXPECT_EQ(artifact.offsetmap.at("n"), static_cast<std::int64_t>(c.lower));
    EXPECT_EQ(model.objective().offset(), c.offset);
    std::vector<std::pair<std::string, double>> expected;
    // Each binary carries the integer's coefficient times its own weight; for a fixed variable the
    // expected list stays empty.
    for (const auto& [name, weight] : c.weights) expected.emplace_back(name, c.coefficient * static_cast<double>(weight));
    EXPECT_EQ(linear_of(model), expected);
    EXPECT_FALSE(model.environment().contains("n"));
  }
}

// Two limits apart from missing bounds are tried here. A range of exactly 2^62 is one too many,
// whichever side of zero it lies on. Bounds of 1e19 or -1e300 have a range of 0 but do not fit a
// signed 64-bit integer, so a check of the range alone would let them through.
TEST(IntegerToBinary, RefusedBoundsLeaveTheModel) {
  const double two62 = 4611686018427387904.0;
  struct Case {
    std::optional<LazyBounds> bounds;
    std::string text;
  };
  const std::string name = "Integer variable 'n' ";
  // With no bounds given, only the upper side is reported as unbounded, whereas explicitly
  // unbounded sides are each named in the message.
  const std::vector<Case> cases = {
      {std::nullopt, "internal Tessaro error: '" + name + "cannot be unbounded at upper for this pass.'"},
      {LazyBounds{Bound::unbounded(), Bound::unbounded()},
       "internal Tessaro error: '" + name + "cannot be unbounded at lower and upper for this pass.'"},
      {LazyBounds{Bound::unbounded(), 3.0}, "internal Tessaro error: '" + name + "cannot be unbounded at lower for this pass.'"},
      {LazyBounds{3.0, 2.0}, "invalid bounds: " + name + "cannot have a lower bound above its upper bound for this pass."},
      {LazyBounds{0.0, two62}, "invalid bounds: " + name + "needs 64-bit bounds and a range below 2^62 for this pass."},
      {LazyBounds{-two62, 0.0}, "invalid bounds: " + name + "needs 64-bit bounds and a range below 2^62 for this pass."},
      {LazyBounds{1e19, 1e19}, "invalid bounds: " + name + "needs 64-bit bounds and a range below 2^62 for this pass."},
      {LazyBounds{-1e300, -1e300}, "invalid bounds: " + name + "needs 64-bit bounds and a range below 2^62 for this pass."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Model model;
    // m is added before n and is valid on its own: its range 3 gives weights 1 and 2, hence the
    // names m_b0 and m_b1. It shows what a failure at a later variable leaves behind.
    const VarRef m = model.add_var("m", Vtype::Integer, LazyBounds{0.0, 3.0});
    const VarRef n = model.add_var("n", Vtype::Integer, c.bounds);
    model.set_objective(2.0 * m + n);
    // The clone must be taken before forward runs, as forward works on the model itself.
    const Model before = model.deep_clone();
    EXPECT_EQ(error_of([&] { IntegerToBinaryPass().forward(model, kContext); }), c.text);
    // The integers are still there and still used; m's binaries were created before n failed.
    EXPECT_TRUE(model.objective().equal_contents(before.objective()));
    EXPECT_TRUE(model.environment().contains("m") && model.environment().contains("n"));
    EXPECT_TRUE(model.environment().contains("m_b1"));
  }
  // The largest range that fits, at the ends of the 64-bit range.
  Model edge;
  const double two63 = 9223372036854775808.0;
  // Near -2^62 neighbouring doubles on the far side are 1024 apart, so this upper bound is exact
  // and the range is 2^62 - 1024, the largest such step below the limit. Powers 2^0 to 2^60 add up
  // to 2^61 - 1, and the remainder 2^61 - 1023 is the 62nd weight.
  edge.add_var("n", Vtype::Integer, LazyBounds{-two63, -two63 + two62 - 1024.0});
  const IntegerToBinaryArtifact artifact = IntegerToBinaryPass().forward(edge, kContext);
  EXPECT_EQ(artifact.offsetmap.at("n"), INT64_MIN);
  EXPECT_EQ(artifact.varmap.at("n").size(), 62u);
}

TEST(IntegerToBinary, NameClashes) {
  // A binary name taken by another variable: VariableExists, the model's expressions unchanged.
  Model taken;
  // The range 5 makes the pass ask for n_b0 first, the name that the unrelated binary below
  // already holds.
  const VarRef n = taken.add_var("n", Vtype::Integer, LazyBounds{0.0, 5.0});
  taken.add_var("n_b0", Vtype::Binary, std::nullopt);
  taken.set_objective(3.0 * n);
  const Model before = taken.deep_clone();
  EXPECT_EQ(error_of([&] { IntegerToBinaryPass().forward(taken, kContext); }), "variable exists: n_b0");
  EXPECT_TRUE(taken.objective().equal_contents(before.objective()));
  EXPECT_TRUE(taken.environment().contains("n"));

  // The name held by an integer replaced earlier in the run is freed first, as one by one.
  Model freed;
  // The order of these two additions matters. The integer n_b0 is expanded into n_b0_b0 and
  // removed first, which frees its name for the binary of n.
  const VarRef first = freed.add_var("n_b0", Vtype::Integer, LazyBounds{0.0, 1.0});
  const VarRef second = freed.add_var("n", Vtype::Integer, LazyBounds{0.0, 1.0});
  freed.set_objective(2.0 * first + 3.0 * second);
  // Cloned before the first run so that the keep option can be tried on the same starting model.
  Model kept = freed.deep_clone();
  const IntegerToBinaryArtifact artifact = IntegerToBinaryPass().forward(freed, kContext);
  EXPECT_EQ(weights_in(artifact, "n_b0"), (Weights{{"n_b0_b0", 1}}));
  EXPECT_EQ(weights_in(artifact, "n"), (Weights{{"n_b0", 1}}));
  // The type shows that the name now belongs to the new binary and not to the old integer.
  EXPECT_EQ(freed.var("n_b0").vtype(), Vtype::Binary);
  EXPECT_EQ(linear_of(freed), (std::vector<std::pair<std::string, double>>{{"n_b0_b0", 2.0}, {"n_b0", 3.0}}));
  EXPECT_EQ(freed.environment().num_variables(), 2u);
  // Under the keep option the integer stays and so does its name.
  const Model kept_before = kept.deep_clone();
  // The third argument is the keep option. The integer n_b0 is not removed after its expansion, so
  // creating the binary of n fails on the name.
  EXPECT_EQ(error_of([&] { IntegerToBinaryPass().forward(kept, kContext, true); }), "variable exists: n_b0");
  EXPECT_TRUE(kept.objective().equal_contents(kept_before.objective()));
}

// The option affects only whether the integer remains declared, not the rewriting: in both models
// 5 n becomes 5, 10 and 10 on the binaries with offset -10. The comparison runs in both directions
// because the two environments differ by n.
TEST(IntegerToBinary, KeepOptionLeavesTheIntegers) {
  Model kept;
  const VarRef n = kept.add_var("n", Vtype::Integer, LazyBounds{-2.0, 3.0});
  kept.set_objective(5.0 * n);
  Model removed = kept.deep_clone();
  IntegerToBinaryPass().forward(kept, kContext, true);
  IntegerToBinaryPass().forward(removed, kContext);
  EXPECT_TRUE(kept.environment().contains("n"));
  EXPECT_TRUE(kept.objective().equal_contents(removed.objective()));
  EXPECT_TRUE(removed.objective().equal_contents(kept.objective()));
}

// Weights and offsets are passed separately, so a test can build an artifact in which a name has
// weights but no offset.
IntegerToBinaryArtifact artifact_of(std::vector<std::pair<std::string, Weights>> varmap,
                                    std::vector<std::pair<std::string, std::int64_t>> offsets) {
  IntegerToBinaryArtifact artifact;
  for (auto& [name, weights] : varmap) {
    IntegerToBinaryArtifact::Weights inner;
    for (auto& [binary, weight] : weights) inner[binary] = weight;
    // The entry is assigned even when the inner map is empty, which is how a fixed variable
    // without binaries is represented. A name given twice would keep its last weights.
    artifact.varmap[name] = std::move(inner);
  }
  for (auto& [name, offset] : offsets) artifact.offsetmap[name] = offset;
  return artifact;
}

// The artifact that forward gives for an integer with bounds 0 and 5.
const IntegerToBinaryArtifact kFive =
    artifact_of({{"n", {{"n_b0", 1}, {"n_b1", 2}, {"n_b2", 2}}}}, {{"n", 0}});

// Each row's value is the offset plus the weights of the binaries set in it: the rows 1, 1, 0 and
// 0, 1, 1 give 1 + 2 = 3 and 2 + 2 = 4. The binaries' columns are dropped and the integer's column
// goes after those that remain. Rows that have become equal are then merged.
TEST(IntegerToBinary, BackwardRebuildsAndMerges) {
  Solution solution = with_rows(2);
  solution.add_binary("n_b0", std::vector<double>{1, 0});
  solution.add_real("r", std::vector<double>{0.5, 0.25});
  solution.add_binary("n_b1", std::vector<double>{1, 1});
  solution.add_binary("n_b2", std::vector<double>{0, 1});
  const Solution back = IntegerToBinaryPass::backward(kFive, solution);
  EXPECT_EQ(back.variable_names(), (std::vector<std::string>{"r", "n"}));
  EXPECT_EQ(back.columns().at("n").kind(), ColumnKind::Integer);
  EXPECT_EQ(back.columns().at("n").values(), (std::vector<double>{3, 4}));

  // 1, 1, 0 and 1, 0, 1 both give 3: one sample with the counts added.
  Solution same;
  same.set_counts({2, 5});
  same.add_binary("n_b0", std::vector<double>{1, 1});
  same.add_binary("n_b1", std::vector<double>{1, 0});
  same.add_binary("n_b2", std::vector<double>{0, 1});
  const Solution merged = IntegerToBinaryPass::backward(kFive, same);
  EXPECT_EQ(merged.columns().at("n").values(), (std::vector<double>{3}));
  EXPECT_EQ(merged.counts(), (std::vector<std::uint64_t>{7}));

  // A negative offset restores negative values; a fixed variable needs no column.
  Solution low = with_rows(2);
  low.add_binary("m_b0", std::vector<double>{0, 1});
  // m takes -3 + 0 and -3 + 1. k has an empty weight map, so its offset 4 fills each row.
  const Solution restored = IntegerToBinaryPass::backward(
      artifact_of({{"m", {{"m_b0", 1}}}, {"k", {}}}, {{"m", -3}, {"k", 4}}), low);
  EXPECT_EQ(restored.columns().at("m").values(), (std::vector<double>{-3, -2}));
  EXPECT_EQ(restored.columns().at("k").values(), (std::vector<double>{4, 4}));
  // Without any column the rows are the counts'.
  const Solution fixed = IntegerToBinaryPass::backward(artifact_of({{"k", {}}}, {{"k", -4}}), with_rows(3));
  // All three rows hold the same -4, so one row with count 3 remains.
  EXPECT_EQ(fixed.columns().at("k").values(), (std::vector<double>{-4}));
  EXPECT_EQ(fixed.counts(), (std::vector<std::uint64_t>{3}));
  // An empty artifact only aggregates.
  Solution twice = with_rows(2);
  twice.add_binary("x", std::vector<double>{1, 1});
  EXPECT_EQ(IntegerToBinaryPass::backward(IntegerToBinaryArtifact{}, twice).counts(), (std::vector<std::uint64_t>{2}));
}

TEST(IntegerToBinary, BackwardErrors) {
  Solution partial = with_rows(1);
  partial.add_binary("n_b0", std::vector<double>{1});
  // n_b1 is left out on purpose: backward needs a column for each binary in the artifact and does
  // not take a missing one as zero.
  partial.add_binary("n_b2", std::vector<double>{1});
  EXPECT_EQ(error_of([&] { IntegerToBinaryPass::backward(kFive, partial); }),
            "internal Tessaro error: 'No entry for variable '{binary_name}' in solution.'");
  Solution full = with_rows(1);
  // All the binaries are present here, so the missing offset is the only thing that can fail.
  for (const char* name : {"n_b0", "n_b1", "n_b2"}) full.add_binary(name, std::vector<double>{1});
  EXPECT_EQ(error_of([&] { IntegerToBinaryPass::backward(artifact_of({{"n", {{"n_b0", 1}}}}, {}), full); }),
            "internal Tessaro error: 'No offset for variable 'n' in artifact.'");
  Solution halves = with_rows(1);
  // 0 + 1 * 0.5 is no whole number, so it cannot go into an integer column.
  halves.add_real("n_b0", std::vector<double>{0.5});
  EXPECT_EQ(error_of([&] { IntegerToBinaryPass::backward(artifact_of({{"n", {{"n_b0", 1}}}}, {{"n", 0}}), halves); }),
            "internal Tessaro error: 'adding this column in the backward of integer-to-binary pass must be possible.'");
  Solution ragged = with_rows(2);
  ragged.add_binary("n_b0", std::vector<double>{1, 0});
  ragged.set_raw_energies(std::vector<double>{1.0, 2.0});
  // Leaves one energy for two rows, a mismatch that backward has to report.
  ragged.replace_raw_energies(std::vector<double>{1.0});
  // Only the start of the message is compared: rfind with position 0 gives 0 when the text begins
  // with the prefix and npos otherwise.
  EXPECT_EQ(error_of([&] { IntegerToBinaryPass::backward(artifact_of({{"n", {{"n_b0", 1}}}}, {{"n", 0}}), ragged); })
                .rfind("sample incorrect length", 0),
            0u);
}

TEST(IntegerToBinaryArtifact, MessageAndBytes) {
  const IntegerToBinaryArtifact artifact =
      artifact_of({{"n", {{"n_b0", 1}, {"n_b1", 2}}}, {"k", {}}}, {{"n", -3}, {"k", 4}});
  EXPECT_EQ(IntegerToBinaryArtifact::deserialize(artifact.serialize()), artifact);
  const SerIntegerToBinaryArtifact message = SerIntegerToBinaryArtifact::create(artifact);
  // The entry for n: its two keys, then the values as one packed field of two bytes, 1 and 2.
  const std::string n_entry = delimited_hex("12", text_field_hex("0a", "n_b0") + text_field_hex("0a", "n_b1") + "12020102");
  // Names and values travel as parallel lists, so k still writes an empty entry, "1200", to keep
  // the lists aligned. The packed offsets take 11 bytes: -3 is written as a 64-bit two's
  // complement varint of ten bytes, and 4 needs one.
  EXPECT_EQ(to_hex(message.encode_to_bytes()),
            text_field_hex("0a", "n") + text_field_hex("0a", "k") + n_entry + "1200" + text_field_hex("1a", "n") +
                text_field_hex("1a", "k") + "220b" "fdffffffffffffffff01" "04");
  // The message holds offsets unsigned, so -3 is shown as 2^64 - 3.
  EXPECT_EQ(debug_text(message),
            "SerIntegerToBinaryArtifact { varmap_keys: [\"n\", \"k\"], varmap_vals: [SerVarMapEntry { keys: "
            "[\"n_b0\", \"n_b1\"], vals: [1, 2] }, SerVarMapEntry { keys: [], vals: [] }], offsetmap_keys: [\"n\", "
            "\"k\"], offsetmap_vals: [18446744073709551613, 4] }");

  // Values as single varints; keys and values pair up to the shorter list; a repeated key keeps
  // its first place and takes its last value.
  const IntegerToBinaryArtifact read = SerIntegerToBinaryArtifact::decode_from_bytes(from_hex(
      text_field_hex("1a", "a") + "2005" + text_field_hex("1a", "b") + text_field_hex("1a", "a") + "2007" + "2009" +
      text_field_hex("0a", "a") + delimited_hex("12", text_field_hex("0a", "x") + "1003" + text_field_hex("0a", "y"))));
  // The offset keys a, b, a meet the values 5, 7, 9, so a ends at 9 and still comes before b. In
  // the entry of a, y has no value to pair with and is dropped.
  EXPECT_EQ(read, artifact_of({{"a", {{"x", 3}}}}, {{"a", 9}, {"b", 7}}));

  // The bytes hold the name "n", then a nine-byte entry whose field 2 is tagged as a fixed 64-bit
  // value. The error lists the inner field before the outer one.
  EXPECT_EQ(error_of([] {
              SerIntegerToBinaryArtifact::decode_from_bytes(from_hex("0a016e" "1209" "11" "0100000000000000"));
            }),
            "decoding failed: failed to decode Protobuf message: SerVarMapEntry.vals: "
            "SerIntegerToBinaryArtifact.varmap_vals: invalid wire type: SixtyFourBit (expected Varint)");
}

TEST(IntegerToBinary, StepInARun) {
  // The run's record keeps the artifact under a type tag, so the pass's backward is registered
  // before the record is asked to go back.
  tessaro_transform::register_backward();
  Model model;
  const VarRef n = model.add_var("n", Vtype::Integer, LazyBounds{-3.0, 5.0});
  model.set_objective(2.0 * n);
  const auto step = into_step(IntegerToBinaryPass());
  EXPECT_EQ(step.display(), "\u2699\uFE0F integer-to-binary");
  const tessaro_transpiler::TransformationOutput out = tessaro_transpiler::PassManager().add_step(step).run(model);
  // at(0) and std::get both throw if the run recorded nothing or an entry of another kind.
  const auto& entry = std::get<tessaro_transpiler::PassEntry::Transform>(out.record.entries.at(0).value);
  EXPECT_EQ(entry.pass_id, "tessaro::integer-to-binary");
  EXPECT_EQ(entry.artifact.type_tag, "tessaro::integer-to-binary");
  Solution solution = with_rows(2);
  // The range 8 needs four binaries with weights 1, 2, 4, 1. All zeros give the lower bound -3,
  // and all ones give -3 + 8 = 5.
  for (const char* name : {"n_b0", "n_b1", "n_b2", "n_b3"}) solution.add_binary(name, std::vector<double>{0, 1});
  const Solution back = out.record.backward(solution);
  EXPECT_EQ(back.variable_names(), (std::vector<std::string>{"n"}));
  EXPECT_EQ(back.columns().at("n").values(), (std::vector<double>{-3, 5}));
}

}  // namespace

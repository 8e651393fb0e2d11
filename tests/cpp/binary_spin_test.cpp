// The binary-spin pass: forward on models, backward on solutions, its artifact's message and bytes,
// and its step in a run.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "hex_bytes.hpp"
#include "pass_support.hpp"
#include "transform/register.hpp"
#include "transform/transformation/binary_spin/pass.hpp"
#include "transform/transformation/binary_spin/ser_artifact.hpp"
#include "transpiler/manager.hpp"

namespace {

using namespace tessaro_transform::transformation::binary_spin;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::VarRef;
using tessaro_core::solution::ColumnKind;
using tessaro_core::solution::Solution;
using tessaro_transform::into_step;
using tessaro_types::Bounds;

using pass_support::kContext;
using pass_support::with_rows;

// Spins a and b, binary c; objective 3a + b c.
struct SpinsAndBinary {
  // Must stay the first member: members are initialized in the order of declaration, and the
  // initializers of a, b and c call `model.add_var`.
  Model model;
  VarRef a = model.add_var("a", Vtype::Spin, std::nullopt);
  VarRef b = model.add_var("b", Vtype::Spin, std::nullopt);
  VarRef c = model.add_var("c", Vtype::Binary, std::nullopt);
  SpinsAndBinary() { model.set_objective(3.0 * a + b * c); }
};

// Flattens the name map in its own order, so that comparing the result checks the order of the
// entries as well as their contents.
std::vector<std::pair<std::string, std::string>> entries(const BinarySpinPassArtifact& artifact) {
  return {artifact.names.begin(), artifact.names.end()};
}

TEST(BinarySpin, ForwardToBinary) {
  SpinsAndBinary m;
  // `forward` changes the model in place and returns what `backward` later needs: the old and new
  // names and the two variable types.
  const BinarySpinPassArtifact artifact = BinarySpinPass(Vtype::Binary).forward(m.model, kContext);
  EXPECT_EQ(entries(artifact), (std::vector<std::pair<std::string, std::string>>{{"a", "x_a"}, {"b", "x_b"}}));
  EXPECT_EQ(artifact.old_vtype, Vtype::Spin);
  EXPECT_EQ(artifact.new_vtype, Vtype::Binary);
  const VarRef xa = m.model.var("x_a");
  const VarRef xb = m.model.var("x_b");
  EXPECT_EQ(xa.vtype(), Vtype::Binary);
  EXPECT_EQ(xa.bounds(), (Bounds{0.0, 1.0}));
  // By default the old variables leave the environment once they have been substituted, while c,
  // which is not a spin, keeps its id and type.
  EXPECT_FALSE(m.model.environment().contains("a"));
  EXPECT_FALSE(m.model.environment().contains("b"));
  EXPECT_EQ(m.model.environment().vtype_of("c"), Vtype::Binary);
  // 3(1 - 2x_a) + (1 - 2x_b)c.
  const Expression& o = m.model.objective();
  // Multiplied out this is 3 - 6x_a + c - 2 x_b c: the product b c leaves a linear term in c
  // besides the quadratic one.
  EXPECT_EQ(o.offset(), 3.0);
  EXPECT_EQ(o.linear(xa.id()), -6.0);
  EXPECT_EQ(o.linear(m.c.id()), 1.0);
  EXPECT_EQ(o.quadratic(xb.id(), m.c.id()), -2.0);
}

TEST(BinarySpin, ForwardToSpinWithPrefix) {
  Model model;
  const VarRef x = model.add_var("x", Vtype::Binary, std::nullopt);
  model.set_objective(2.0 * x);
  const BinarySpinPass pass(Vtype::Spin, "q");
  EXPECT_EQ(pass.prefix(), "q");
  pass.forward(model, kContext);
  const VarRef q = model.var("q_x");
  EXPECT_EQ(q.vtype(), Vtype::Spin);
  EXPECT_EQ(q.bounds(), (Bounds{-1.0, 1.0}));
  // x = 0.5 - 0.5q, so 2x becomes 1 - q.
  EXPECT_EQ(model.objective().offset(), 1.0);
  EXPECT_EQ(model.objective().linear(q.id()), -1.0);
  EXPECT_FALSE(model.environment().contains("x"));
}

TEST(BinarySpin, NameClashesTakeTheShortIdOfTheOldVariable) {
  Model model;
  model.add_var("a", Vtype::Spin, std::nullopt);             // id 0
  model.add_var("x_a", Vtype::Spin, std::nullopt);           // id 1
  // The new name for a would be x_a, which is still in use when the names are chosen, although
  // that variable is itself replaced in the same run. Hence the suffix.
  const BinarySpinPassArtifact artifact = BinarySpinPass(Vtype::Binary).forward(model, kContext);
  // The short id of 0 is "bM"; x_a itself becomes x_x_a.
  EXPECT_EQ(entries(artifact), (std::vector<std::pair<std::string, std::string>>{{"a", "x_a_bM"}, {"x_a", "x_x_a"}}));
  EXPECT_EQ(model.environment().vtype_of("x_a_bM"), Vtype::Binary);
  EXPECT_EQ(model.environment().vtype_of("x_x_a"), Vtype::Binary);
  EXPECT_FALSE(model.environment().contains("x_a"));
}

TEST(BinarySpin, TwoVariablesOfOneNameMakeOneEntry) {
  // Only a decoded environment holds two variables of one name: the map has one entry, and the
  // variable its name finds (the first) is the one replaced.
  tessaro_core::Environment::VarMap vars;
  vars.emplace(0, tessaro_core::Variable::make("a", Vtype::Spin, std::nullopt));
  vars.emplace(1, tessaro_core::Variable::make("a", Vtype::Spin, std::nullopt));
  Model model(std::nullopt, tessaro_types::Sense::Minimize, tessaro_core::ArcEnv(tessaro_core::Environment(vars, 2)));
  model.objective().add_linear(0, 1.0);
  model.objective().add_linear(1, 2.0);
  const BinarySpinPassArtifact artifact = BinarySpinPass(Vtype::Binary).forward(model, kContext);
  EXPECT_EQ(entries(artifact), (std::vector<std::pair<std::string, std::string>>{{"a", "x_a"}}));
  const VarRef x = model.var("x_a");
  // Only the first a, with id 0 and coefficient 1, is rewritten: 1 - 2x gives the offset 1 and the
  // linear term -2. The second keeps its id 1 and its coefficient 2.
  EXPECT_EQ(model.objective().linear(x.id()), -2.0);
  EXPECT_EQ(model.objective().linear(1), 2.0);
  EXPECT_EQ(model.objective().offset(), 1.0);
}

TEST(BinarySpin, KeepOptionLeavesTheOldVariables) {
  SpinsAndBinary kept;
  SpinsAndBinary removed;
  // The last argument keeps the old variables in the environment. The objective is rewritten all
  // the same, so both models must end with the same one.
  BinarySpinPass(Vtype::Binary).forward(kept.model, kContext, true);
  BinarySpinPass(Vtype::Binary).forward(removed.model, kContext);
  EXPECT_TRUE(kept.model.environment().contains("a"));
  EXPECT_TRUE(kept.model.environment().contains("b"));
  EXPECT_TRUE(kept.model.objective().equal_contents(removed.model.objective()));
  // Asked in both directions, so the test does not rest on the comparison being symmetric.
  EXPECT_TRUE(removed.model.objective().equal_contents(kept.model.objective()));
}

TEST(BinarySpin, NothingToReplaceAndFailures) {
  // No variable of the source type: the model as it was, an empty map.
  Model spins;
  const VarRef a = spins.add_var("a", Vtype::Spin, std::nullopt);
  spins.add_var("i", Vtype::Integer, std::nullopt);
  spins.set_objective(3.0 * a + 1.0);
  const Model before = spins;
  // Target Spin replaces binaries, and this model has only a spin and an integer.
  EXPECT_TRUE(BinarySpinPass(Vtype::Spin).forward(spins, kContext).names.empty());
  EXPECT_TRUE(spins == before && spins.equal_contents(before));
  EXPECT_EQ(spins.environment().num_variables(), 2u);

  for (const Vtype target : {Vtype::Integer, Vtype::InvertedBinary, Vtype::Real}) {
    SpinsAndBinary t;
    const Model untouched = t.model;
    // An unsupported target must be refused before the model is touched, so objective and variable
    // count are compared afterwards.
    EXPECT_EQ(error_of([&] { BinarySpinPass(target).forward(t.model, kContext); }),
              "compilation error: BinarySpinPass: unsupported target vtype '" +
                  std::string(tessaro_types::to_string(target)) + "'");
    EXPECT_TRUE(t.model == untouched);
    EXPECT_EQ(t.model.environment().num_variables(), 3u);
  }
  SpinsAndBinary p;
  const Model untouched = p.model;
  // The prefix "1" turns a into "1_a", which the environment refuses as a name. The failure comes
  // during insertion, later than the target check, and must still leave the model as it was.
  EXPECT_EQ(error_of([&] { BinarySpinPass(Vtype::Binary, "1").forward(p.model, kContext); }),
            "compilation error: binary-spin insert ('1_a'): variable name '1_a' invalid: must start with an "
            "alphabetic character.");
  EXPECT_TRUE(p.model == untouched);
  EXPECT_TRUE(p.model.objective().equal_contents(untouched.objective()));
  EXPECT_TRUE(p.model.environment().contains("a"));
}

TEST(BinarySpin, InvertedBinariesUnderEachTarget) {
  // Target Spin: x and ~x both go, 2 ~x + x = 2(0.5 + 0.5s) + 0.5 - 0.5s = 1.5 + 0.5s.
  Model to_spin;
  const VarRef x = to_spin.add_var("x", Vtype::Binary, std::nullopt);
  const VarRef nx = ~x;
  to_spin.set_objective(2.0 * nx + x);
  // x is 0.5 - 0.5s and ~x is 0.5 + 0.5s with the same s, so the pair is replaced by one spin and
  // the environment ends with one variable.
  BinarySpinPass(Vtype::Spin).forward(to_spin, kContext);
  const VarRef s = to_spin.var("s_x");
  EXPECT_EQ(to_spin.objective().offset(), 1.5);
  EXPECT_EQ(to_spin.objective().linear(s.id()), 0.5);
  EXPECT_EQ(to_spin.environment().num_variables(), 1u);

  // Target Binary leaves both; a partner-less ~x stays under target Spin.
  Model to_binary;
  const VarRef y = to_binary.add_var("y", Vtype::Binary, std::nullopt);
  const VarRef ny = ~y;
  to_binary.set_objective(2.0 * ny + y);
  // With target Binary the pass replaces spins, so neither y nor ~y is concerned.
  BinarySpinPass(Vtype::Binary).forward(to_binary, kContext);
  EXPECT_EQ(to_binary.environment().num_variables(), 2u);
  EXPECT_EQ(to_binary.objective().linear(ny.id()), 2.0);

  Model unlinked;
  const VarRef z = unlinked.add_var("z", Vtype::Binary, std::nullopt);
  const VarRef nz = ~z;
  // Each side of the pair is unlinked by its own call. Without a partner, ~z cannot be written
  // through the spin that replaces z, so it stays with its coefficient of 2.
  unlinked.environment().write()->unlink_partner(nz.id());
  unlinked.environment().write()->unlink_partner(z.id());
  unlinked.set_objective(2.0 * nz + z);
  BinarySpinPass(Vtype::Spin).forward(unlinked, kContext);
  EXPECT_TRUE(unlinked.environment().contains("~z"));
  EXPECT_EQ(unlinked.objective().linear(nz.id()), 2.0);
}

// Builds an artifact by hand, also with types that `forward` would not produce, such as Integer to
// Binary. Pairs go in one after the other, so their order becomes the order in which `backward`
// walks them.
BinarySpinPassArtifact artifact_of(std::vector<std::pair<std::string, std::string>> names, Vtype old_vtype,
                                   Vtype new_vtype) {
  BinarySpinPassArtifact artifact;
  for (auto& [k, v] : names) artifact.names[k] = v;
  artifact.old_vtype = old_vtype;
  artifact.new_vtype = new_vtype;
  return artifact;
}

TEST(BinarySpin, Backward) {
  Solution binary = with_rows(3);
  binary.add_integer("i", std::vector<double>{5, 6, 7});
  binary.add_binary("x_a", std::vector<double>{0, 1, 1});
  // a = 1 - 2x_a maps 0, 1, 1 to 1, -1, -1. The x_a column disappears and the restored one goes
  // after the columns that were already there.
  const Solution back = BinarySpinPass::backward(artifact_of({{"a", "x_a"}}, Vtype::Spin, Vtype::Binary), binary);
  EXPECT_EQ(back.variable_names(), (std::vector<std::string>{"i", "a"}));
  EXPECT_EQ(back.columns().at("a").kind(), ColumnKind::Spin);
  EXPECT_EQ(back.columns().at("a").values(), (std::vector<double>{1, -1, -1}));

  Solution spin = with_rows(2);
  spin.add_spin("q_x", std::vector<double>{1, -1});
  // The other way round x = (1 - q) / 2, so 1 becomes 0 and -1 becomes 1.
  const Solution restored = BinarySpinPass::backward(artifact_of({{"x", "q_x"}}, Vtype::Binary, Vtype::Spin), spin);
  EXPECT_EQ(restored.variable_names(), (std::vector<std::string>{"x"}));
  EXPECT_EQ(restored.columns().at("x").values(), (std::vector<double>{0, 1}));

  // A missing column restores nothing; a column of the other type is dropped; an empty map
  // changes nothing.
  EXPECT_EQ(BinarySpinPass::backward(artifact_of({{"a", "gone"}}, Vtype::Spin, Vtype::Binary), binary), binary);
  // The artifact says the new variables are spins, but x_a is a binary column: it is removed and
  // no column a takes its place.
  const Solution dropped = BinarySpinPass::backward(artifact_of({{"a", "x_a"}}, Vtype::Binary, Vtype::Spin), binary);
  EXPECT_EQ(dropped.variable_names(), (std::vector<std::string>{"i"}));
  // With no entries the unsupported pair of types is not reached, so it raises no error here. The
  // same kind of pair with one entry does, as the next check shows.
  EXPECT_EQ(BinarySpinPass::backward(artifact_of({}, Vtype::Real, Vtype::Real), binary), binary);
  EXPECT_EQ(error_of([&] { BinarySpinPass::backward(artifact_of({{"a", "x_a"}}, Vtype::Integer, Vtype::Binary), binary); }),
            "internal Tessaro error: 'internal error: entered unreachable code: unexpected vtype'");

  // An old name that is a column is replaced in its place; entries that chain follow one another.
  Solution chained = with_rows(1);
  chained.add_binary("b", std::vector<double>{1});
  chained.add_binary("c", std::vector<double>{0});
  chained.add_binary("k", std::vector<double>{1});
  // a <- b (spin -1, after the others), then b <- c (spin 1, last), then k <- k (gone).
  const Solution walked = BinarySpinPass::backward(
      artifact_of({{"a", "b"}, {"b", "c"}, {"k", "k"}}, Vtype::Spin, Vtype::Binary), chained);
  EXPECT_EQ(walked.variable_names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(walked.columns().at("a").values(), (std::vector<double>{-1}));
  EXPECT_EQ(walked.columns().at("b").values(), (std::vector<double>{1}));
  Solution in_place = with_rows(1);
  in_place.add_spin("a", std::vector<double>{1});
  in_place.add_binary("i", std::vector<double>{0});
  in_place.add_binary("x_a", std::vector<double>{1});
  // a is already a column here, so its restored values take over that first position and do not go
  // to the end as in the cases above.
  EXPECT_EQ(BinarySpinPass::backward(artifact_of({{"a", "x_a"}}, Vtype::Spin, Vtype::Binary), in_place).variable_names(),
            (std::vector<std::string>{"a", "i"}));
}

TEST(BinarySpinArtifact, MessageAndBytes) {
  const BinarySpinPassArtifact artifact = artifact_of({{"a", "x_a"}}, Vtype::Spin, Vtype::Binary);
  // The two types are written as text, by the letters of their names, so renaming a variable type
  // would change the stored form of an artifact.
  const std::string expected = "0a0161" "1203785f61" "1a04" + to_hex(std::vector<std::uint8_t>{'S', 'p', 'i', 'n'}) +
                               "2206" + to_hex(std::vector<std::uint8_t>{'B', 'i', 'n', 'a', 'r', 'y'});
  EXPECT_EQ(to_hex(SerBinSpinArtifact::create(artifact).encode_to_bytes()), expected);
  const auto bytes = artifact.serialize();
  // `serialize` does not give the bare message, which begins with 0a. What it returns is therefore
  // read back with `deserialize` and not with `decode_from_bytes`.
  EXPECT_EQ(bytes.at(0), 0x12);
  EXPECT_EQ(BinarySpinPassArtifact::deserialize(bytes), artifact);
  EXPECT_EQ(debug_text(SerBinSpinArtifact::create(artifact)),
            "SerBinSpinArtifact { keys: [\"a\"], vals: [\"x_a\"], old_vtype: \"Spin\", new_vtype: \"Binary\" }");

  // Empty names are written; fields in any order, others skipped; a repeated key keeps its first
  // place and its last value; keys and values pair up to the shorter list.
  EXPECT_EQ(to_hex(SerBinSpinArtifact::create(artifact_of({{"", ""}}, Vtype::Binary, Vtype::Spin)).encode_to_bytes())
                .substr(0, 8),
            "0a001200");
  const std::string tail = "1a04" + to_hex(std::vector<std::uint8_t>{'S', 'p', 'i', 'n'}) + "2206" +
                           to_hex(std::vector<std::uint8_t>{'B', 'i', 'n', 'a', 'r', 'y'});
  const BinarySpinPassArtifact read =
      SerBinSpinArtifact::decode_from_bytes(from_hex(tail + "0a0161" "0a0162" "2800" "120131" "0a0161" "120132" "120133"));
  // The pairs arrive as a with 1, b with 2 and a with 3, so a stays in front but ends with the
  // value 3.
  EXPECT_EQ(entries(read), (std::vector<std::pair<std::string, std::string>>{{"a", "3"}, {"b", "2"}}));
  EXPECT_EQ(read.old_vtype, Vtype::Spin);

  // Type names must match exactly: an empty name fails, and so does "binary" with a small b.
  for (const std::string& bad : {std::string("1a00") + "2206" + to_hex(std::vector<std::uint8_t>{'B', 'i', 'n', 'a', 'r', 'y'}),
                                 "1a04" + to_hex(std::vector<std::uint8_t>{'S', 'p', 'i', 'n'}) + "2206" +
                                     to_hex(std::vector<std::uint8_t>{'b', 'i', 'n', 'a', 'r', 'y'})}) {
    EXPECT_EQ(error_of([&] { SerBinSpinArtifact::decode_from_bytes(from_hex(bad)); }),
              "decoding failed: Matching variant not found");
  }
}

TEST(BinarySpin, StepInARun) {
  // Comes before the record is mapped back below, since `backward` on a record relies on the
  // registered passes.
  tessaro_transform::register_backward();
  SpinsAndBinary m;
  const auto step = into_step(BinarySpinPass(Vtype::Binary));
  EXPECT_EQ(step.display(), "\u2699\uFE0F binary-spin");
  // The run gets a deep clone, so that its changes do not reach the model of the fixture.
  const tessaro_transpiler::TransformationOutput out =
      tessaro_transpiler::PassManager().add_step(step).run(m.model.deep_clone());
  const auto& entry = std::get<tessaro_transpiler::PassEntry::Transform>(out.record.entries.at(0).value);
  EXPECT_EQ(entry.pass_id, "tessaro::binary-spin");
  EXPECT_EQ(entry.pass_name, "binary-spin");
  EXPECT_EQ(entry.artifact.type_tag, "tessaro::binary-spin");
  tessaro_transpiler::TransformationRecord wrong = out.record;
  // Only the artifact's tag changes. The entry's pass id still names binary-spin, which is why the
  // error expects that type and reports the other one as found.
  std::get<tessaro_transpiler::PassEntry::Transform>(wrong.entries[0].value).artifact.type_tag = "tessaro::change-sense";
  // An empty solution is enough, because the mismatch is reported without needing any column.
  EXPECT_EQ(error_of([&] { wrong.backward(Solution()); }),
            "compilation error: artifact type mismatch: expected 'tessaro::binary-spin', found 'tessaro::change-sense'");
}

}  // namespace

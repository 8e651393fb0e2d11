// The model message written and read, on hand-made bytes and on random models.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "hashing/model_hash.hpp"
#include "hex_bytes.hpp"
#include "serializer/compress.hpp"
#include "serializer/encodables.hpp"
#include "serializer/encode.hpp"
#include "serializer/versions/v0/model.hpp"

namespace {

using namespace tessaro_core;
using tessaro_serializer::Version;
using tessaro_serializer::Versioned;
namespace v0 = tessaro_serializer::versions::v0;

// 2a is the key of field 5 with a length (5 * 8 + 2), the model's sense.
std::string sense(const std::string& value) { return text_field_hex("2a", value); }

Model decode(const std::string& hex) { return v0::SerModel::decode_from_bytes(from_hex(hex)); }

// The sense as read, or the outcome of the read.
std::string sense_read(const std::string& hex) {
  // A failed decode leaves this empty, and the outcome then carries the error text. An empty
  // outcome means the read succeeded.
  std::string read;
  const std::string outcome = outcome_of([&] { read = std::string(tessaro_types::to_string(decode(hex).sense())); });
  return outcome.empty() ? read : outcome;
}

// Accepts exactly the long and short spellings, case included, and pins which error wins when a
// message has several problems.
TEST(ModelMessage, Sense) {
  struct Case {
    const char* what;
    // The whole model message as hex text, keys and lengths included.
    std::string payload;
    // What sense_read must return: the sense's full name, or the complete error text.
    const char* read;
  };
  const char* const kNotFound = "decoding failed: Matching variant not found";
  // Order matters in the later rows. Parsing the outer message comes first, so a wrong wire type
  // or invalid UTF-8 fails there; then the sense is matched, and only after that is the
  // environment decoded. Its payload 1d00000000 is field 3 as a fixed 32-bit value, which goes
  // unreported while the sense is bad and surfaces once the sense is "Max".
  const Case cases[] = {
      {"no bytes", "", kNotFound},
      {"no sense", text_field_hex("22", "m"), kNotFound},
      {"Minimize", sense("Minimize"), "Minimize"},
      {"Min", sense("Min"), "Minimize"},
      {"Maximize", sense("Maximize"), "Maximize"},
      {"Max", sense("Max"), "Maximize"},
      {"lower case", sense("minimize"), kNotFound},
      {"upper case", sense("MAX"), kNotFound},
      {"a longer text", sense("Maximum"), kNotFound},
      {"the sense before a malformed environment", delimited_hex("1a", "1d00000000") + sense("max"), kNotFound},
      {"the environment's error after a good sense", delimited_hex("1a", "1d00000000") + sense("Max"),
       "decoding failed: failed to decode Protobuf message: SerEnvironment.binary: invalid wire type: ThirtyTwoBit "
       "(expected Varint)"},
      {"a sense not UTF-8", "2a02c328",
       "decoding failed: failed to decode Protobuf message: SerModel.sense: invalid string value: data is not UTF-8 "
       "encoded"},
      {"a name as a varint", "2001" + sense("Max"),
       "decoding failed: failed to decode Protobuf message: SerModel.name: invalid wire type: Varint (expected "
       "LengthDelimited)"},
  };
  for (const Case& c : cases) EXPECT_EQ(sense_read(c.payload), c.read) << c.what;
}

TEST(ModelMessage, OnlyASense) {
  const Model first = decode(sense("Max"));
  EXPECT_EQ(first.sense(), Sense::Maximize);
  // A missing name field reads as the empty name, not as the "unnamed" of a default-constructed
  // model.
  EXPECT_EQ(first.name(), "");
  EXPECT_EQ(first.environment().num_variables(), 0u);
  // A missing objective reads as the constant 0.
  EXPECT_TRUE(first.objective().is_constant());
  EXPECT_EQ(first.objective().offset(), 0.0);
  EXPECT_TRUE(first.constraints().empty());

  // Two reads, two environments, each shared by its model's parts.
  const std::string bytes = delimited_hex("0a", "19000000000000f03f") + sense("Min");
  const Model a = decode(bytes);
  const Model b = decode(bytes);
  EXPECT_NE(a.environment().id(), b.environment().id());
  EXPECT_TRUE(a.objective().env().same(a.environment()));
  EXPECT_EQ(a.objective().offset(), 1.0);
}

// x (id 0) and i (id 1) of a small model, "x <= 1" named "a" over x.
Model small_model(std::string name) {
  Model m(std::move(name), Sense::Maximize);
  VarRef x = m.add_var("x", Vtype::Binary, std::nullopt);
  VarRef i = m.add_var("i", Vtype::Integer, LazyBounds{-1.0, 5.0});
  m.set_objective(2.0 * x * i + x + 0.5);
  // Both variables occur in the objective and in x + i <= 3, so taking either out of the
  // environment leaves terms that refer to it.
  m.constraints().add_constraint(Constraint(x + i, 3.0, Comparator::Le, "a"));
  return m;
}

// Parsing the outer message leaves the objective, constraints and environment as undecoded bytes,
// so each can be compared with the output of its own encoder. A model without content still writes
// its environment field, while the objective and constraints fields are absent.
TEST(ModelMessage, Writes) {
  const Model m = small_model("");
  const auto bytes = v0::encode_model_message(m);
  const auto message = tessaro_serializer::parse_message<v0::SerModel>(bytes);
  EXPECT_EQ(to_hex(message.objective), to_hex(v0::encode_expression_message(m.objective())));
  EXPECT_EQ(to_hex(message.constraints), to_hex(v0::encode_constraint_collection_message(m.constraints())));
  EXPECT_EQ(to_hex(message.environment), to_hex(v0::encode_environment_message(*m.environment().read())));
  // Fields 1, 2, 3 and 5 in that order, each whole: no name field for the empty name.
  EXPECT_EQ(to_hex(bytes), to_hex(from_hex(delimited_hex("0a", to_hex(message.objective)) +
                                           delimited_hex("12", to_hex(message.constraints)) +
                                           delimited_hex("1a", to_hex(message.environment)) + sense("Maximize"))));
  EXPECT_EQ(v0::SerModel::decode_from_bytes(bytes).name(), "");

  // A model with nothing in it: an environment of no variables, the name and the sense.
  EXPECT_EQ(to_hex(v0::encode_model_message(Model(std::string("n"), Sense::Minimize))),
            to_hex(from_hex("1a03980101" + text_field_hex("22", "n") + sense("Minimize"))));

  // The lone byte 19 is a key without its value, so it would fail as an expression. It prints as
  // [25] because the outer parse does not look inside.
  EXPECT_EQ(tessaro_serializer::wire::debug_text(tessaro_serializer::parse_message<v0::SerModel>(
                from_hex(delimited_hex("0a", "19") + text_field_hex("22", "m") + sense("Max")))),
            "SerModel { objective: [25], constraints: [], environment: [], name: \"m\", sense: \"Max\" }");
}

TEST(ModelMessage, WritingRefusesForeignAndRemovedVariables) {
  struct Case {
    const char* what;
    // Changes a good model so that writing it must fail. The lambdas capture nothing, which lets
    // them convert to a plain function pointer.
    void (*spoil)(Model&);
    const char* error;
  };
  // The foreign variables are again called "x" and come first in their environment, so neither
  // name nor id gives them away, only the environment they belong to. In the last row i has id 1,
  // the number in the error.
  const Case cases[] = {
      {"an objective on another environment",
       [](Model& m) {
         ArcEnv other;
         m.set_objective(Expression::from_var(other.insert("x", Vtype::Binary, std::nullopt)));
       },
       "different environments encountered"},
      {"a left-hand side on another environment",
       [](Model& m) {
         ArcEnv other;
         m.constraints().add_constraint(
             Constraint(Expression::from_var(other.insert("x", Vtype::Binary, std::nullopt)), 1.0, Comparator::Le, "b"));
       },
       "different environments encountered"},
      {"a removed variable", [](Model& m) { m.environment().remove(m.var("i")); }, "variable does not exist: 1"},
  };
  for (const Case& c : cases) {
    Model m = small_model("m");
    // Runs outside error_of: the model itself takes the change, and the refusal has to come from
    // encode_model.
    c.spoil(m);
    EXPECT_EQ(error_of([&] { tessaro_serializer::encode_model(m, std::nullopt, std::nullopt); }), c.error) << c.what;
  }
}

TEST(ModelMessage, ReadingRefusesIdsTheEnvironmentLacks) {
  // This environment holds ids 0 and 1 only. The temporary model lives until the end of the
  // statement, long enough for the encoding to read it.
  const std::string env = to_hex(v0::encode_environment_message(*small_model("m").environment().read()));
  // x5 in the objective; x0 <= 1 and then x7 >= 1 as constraints.
  const std::string x5 = "0801 1206000000000001 2230" + std::string(5 * 16, '0') + "000000000000f03f";
  const std::string x0 = "0801 120101 2208 000000000000f03f";
  const std::string x7 =
      "0801 12080000000000000001 2240" + std::string(7 * 16, '0') + "000000000000f03f";
  // The two left-hand sides come first, then parallel lists in the same order: 16 bytes for the
  // right-hand sides 1.0 and 1.0, one byte per comparator, and the names.
  const std::string constraints = delimited_hex("0a", x0) + delimited_hex("0a", x7) +
                                  "1210 000000000000f03f 000000000000f03f 1a020002" + text_field_hex("22", "a") + text_field_hex("22", "b");
  EXPECT_EQ(error_of([&] { decode(delimited_hex("0a", x5) + delimited_hex("1a", env) + sense("Min")); }),
            "decoding failed: SerModel: variable id 5 is not in the model's environment");
  // The first constraint uses id 0 and passes, so the error shows that later left-hand sides are
  // checked as well.
  EXPECT_EQ(error_of([&] { decode(delimited_hex("12", constraints) + delimited_hex("1a", env) + sense("Min")); }),
            "decoding failed: SerModel: variable id 7 is not in the model's environment");
  // Standalone, the same collection is read as it is.
  EXPECT_EQ(tessaro_serializer::decode_constraint_collection(Versioned{from_hex(constraints), Version::V0}, ArcEnv())
                .size(),
            2u);
}

// A model of every variable type with bounds, terms of every degree and every comparator, its
// constraints filed under their own names, no linear or quadratic bias 0.
Model random_model(std::mt19937& rng) {
  // Draws are positive, so when a term is picked twice its biases add up and cannot cancel to 0.
  std::uniform_real_distribution<double> value(0.5, 4.0);
  std::uniform_int_distribution<int> coin(0, 1);
  Model m(std::string("random"), coin(rng) ? Sense::Minimize : Sense::Maximize);
  std::vector<VarRef> vars;
  for (int k = 0; k < 3; ++k) {
    const std::string n = std::to_string(k);
    vars.push_back(m.add_var("b" + n, Vtype::Binary, std::nullopt));
    vars.push_back(m.add_var("s" + n, Vtype::Spin, std::nullopt));
    // The lower bound lies between -3 and 0 and the upper between 4 and 7, so the range is never
    // empty. Braces evaluate left to right, which fixes the order of the two draws.
    vars.push_back(m.add_var("i" + n, Vtype::Integer, LazyBounds{-std::floor(value(rng)), std::floor(value(rng)) + 4.0}));
    // r0 has an upper bound and no lower one; r1 and r2 take the default bounds.
    vars.push_back(m.add_var("r" + n, Vtype::Real, k == 0 ? LazyBounds{std::nullopt, value(rng)} : LazyBounds{}));
  }
  // Both ends are inclusive, hence size - 1: indices 0 to 11 for the twelve variables.
  std::uniform_int_distribution<std::size_t> pick(0, vars.size() - 1);
  const auto polynomial = [&] {
    Expression e = Expression::from_var(vars[pick(rng)]) * value(rng) + value(rng);
    // The same variable may be picked twice, which also puts squares into the models.
    for (int t = 0; t < 6; ++t) e = e + value(rng) * vars[pick(rng)] * vars[pick(rng)];
    e = e + value(rng) * vars[pick(rng)] * vars[pick(rng)] * vars[pick(rng)];
    return e;
  };
  m.set_objective(polynomial());
  const Comparator comparators[] = {Comparator::Le, Comparator::Eq, Comparator::Ge};
  for (int c = 0; c < 5; ++c) {
    // c % 3 gives Le, Eq, Ge, Le, Eq, so five constraints cover all three comparators.
    m.constraints().add_constraint(
        Constraint(polynomial(), value(rng), comparators[c % 3], "k" + std::to_string(c)));
  }
  return m;
}

TEST(ModelMessage, RoundTrips) {
  // The fixed seed makes a failing round repeatable within one build. The order of draws inside an
  // expression is up to the compiler, so the checks must not depend on particular values.
  std::mt19937 rng(5);
  for (int round = 0; round < 20; ++round) {
    const Model m = random_model(rng);
    for (std::optional<bool> compress : {std::optional<bool>(false), std::optional<bool>(true)}) {
      const auto bytes = tessaro_serializer::encode_model(m, compress, 3);
      // The same path serves both settings, so decompress_versioned also has to pass an
      // uncompressed payload through.
      const Model read =
          tessaro_serializer::decode_model(tessaro_serializer::decompress_versioned(
              tessaro_serializer::versioned_from_bytes(bytes)));
      // Compared from both sides, so that content present in only one model cannot slip through a
      // one-way check. The environments differ, so equality has to rest on content.
      EXPECT_TRUE(read.equal_contents(m)) << round;
      EXPECT_TRUE(m.equal_contents(read)) << round;
      EXPECT_NE(read.environment().id(), m.environment().id());
      EXPECT_EQ(tessaro_hashing::hash_model(read), tessaro_hashing::hash_model(m)) << round;
      // Writing the model just read must give the same bytes, which requires a stable order of
      // variables, terms and constraints.
      EXPECT_EQ(to_hex(tessaro_serializer::encode_model(read, compress, 3)), to_hex(bytes)) << round;
    }
  }
}

TEST(ModelMessage, EveryVersionReadsLayoutZero) {
  const auto payload = v0::encode_model_message(small_model("m"));
  // The payload is written once in layout v0 and read with no version, V0 and V1; each must give
  // the same model.
  for (auto version : {std::optional<Version>(), std::optional(Version::V0), std::optional(Version::V1)}) {
    EXPECT_TRUE(tessaro_serializer::decode_model(Versioned{payload, version}).equal_contents(small_model("m")));
  }
}

}  // namespace

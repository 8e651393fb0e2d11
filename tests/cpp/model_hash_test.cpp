/*
 * Pins the bytes that a model's hash is taken over and checks that the hash follows content alone.
 * The encode_hash_* calls give a message as bytes, which hex turns into text to compare with
 * hand-written keys and payloads, while hash_of_bytes hashes a finished message separately so that
 * hash_model can be held against it. The other cases build expressions or models in two ways:
 * bytes must agree where only the environment's identity or entries of bias zero differ, and
 * hashes must differ where a name, number or sense changed.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "util/siphash.hpp"
#include "hashing/model_hash.hpp"
#include "hex_bytes.hpp"

namespace {

using namespace tessaro_core;
using namespace tessaro_util;
using tessaro_hashing::encode_hash_env;
using tessaro_hashing::encode_hash_expr;
using tessaro_hashing::encode_hash_model;
using tessaro_hashing::hash_model;
using tessaro_types::Comparator;

// Two digits per byte, high four bits first, spaces only between bytes. The find() searches below
// rely on this spacing.
std::string hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::string hex_text(std::string_view text) {
  return hex(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The length goes in as a 64-bit integer ahead of the bytes. hash_model is expected to do the
// same, so dropping or moving the prefix breaks each comparison with it.
std::uint64_t hash_of_bytes(const std::vector<std::uint8_t>& message) {
  SipHasher13 hasher;
  hasher.write_uint64(message.size());
  hasher.write(message.data(), message.size());
  return hasher.finish();
}

TEST(ModelHash, PublishedByteVectors) {
  Model empty;
  EXPECT_EQ(hex(encode_hash_model(empty)), "22 07 " + hex_text("unnamed") + " 2A 08 " + hex_text("Minimize"));
  // A literal value also catches a change in the hasher itself, which a comparison with
  // hash_of_bytes could miss if both sides shared it.
  EXPECT_EQ(hash_model(empty), 11681817232003527292u);

  Model m;
  VarRef x = m.add_var("x", Vtype::Binary, std::nullopt);
  // Each key is field number * 8 + wire type: 10 is field 2 as a varint, 1A field 3 and 3A field
  // 7, both with a length, here one byte each; 78 is "x".
  EXPECT_EQ(hex(encode_hash_env(m.environment())), "10 01 1A 01 00 3A 01 78");
  m.set_objective(Expression::from_var(x));
  // Field 1 is 1, field 2 holds one byte 01 for id 0, and field 4 holds eight bytes, the bias 1.0
  // as a little-endian double.
  const std::string expr = "08 01 12 01 01 22 08 00 00 00 00 00 00 F0 3F";
  EXPECT_EQ(hex(encode_hash_expr(m.objective())), expr);
  const std::vector<std::uint8_t> message = encode_hash_model(m);
  // Key and length take 2 bytes per field: 17 for the objective, 10 for the environment, 9 for the
  // name and 10 for the sense. Without constraints there is no field 2.
  EXPECT_EQ(message.size(), 46u);
  EXPECT_EQ(hex(message), "0A 0F " + expr + " 1A 08 10 01 1A 01 00 3A 01 78 22 07 " + hex_text("unnamed") + " 2A 08 " +
                              hex_text("Minimize"));
  EXPECT_EQ(hash_model(m), hash_of_bytes(message));

  // A constant alone is field 3 as a fixed 64-bit double; an offset of zero is left out, so the
  // next message is empty.
  EXPECT_EQ(hex(encode_hash_expr(Expression(m.environment()) + 2.5)), "19 00 00 00 00 00 00 04 40");
  EXPECT_EQ(hex(encode_hash_expr(Expression(m.environment()) - 0.0)), "");

  // Fields 17 and 18 of the environment message take two-byte keys.
  ArcEnv real;
  // Field 17 with a length is 17 * 8 + 2 = 138, which as a varint is 8A 01; field 18 gives 92 01.
  real.insert("r", Vtype::Real, LazyBounds{1.0, 2.0});
  const std::string env_hex = hex(encode_hash_env(real));
  EXPECT_NE(env_hex.find("8A 01 08 00 00 00 00 00 00 F0 3F"), std::string::npos) << env_hex;
  EXPECT_NE(env_hex.find("92 01 08 00 00 00 00 00 00 00 40"), std::string::npos) << env_hex;
}

// Every call creates its own environment, so equal hashes from two calls show that the
// environment's identity is not hashed.
Model sample_model(double coefficient, const char* constraint_name, double upper) {
  Model m("m", Sense::Minimize);
  VarRef x = m.add_var("x", Vtype::Binary, std::nullopt);
  VarRef i = m.add_var("i", Vtype::Integer, LazyBounds{0.0, upper});
  m.set_objective(coefficient * (x * i) + x);
  m.constraints().add_constraint(Constraint(x + i, 3.0, Comparator::Le, constraint_name));
  return m;
}

TEST(ModelHash, DependsOnContentNotOnTheEnvironment) {
  const std::uint64_t base = hash_model(sample_model(2.0, "c", 5.0));
  EXPECT_EQ(hash_model(sample_model(2.0, "c", 5.0)), base);
  EXPECT_NE(hash_model(sample_model(2.5, "c", 5.0)), base);
  EXPECT_NE(hash_model(sample_model(2.0, "d", 5.0)), base);
  EXPECT_NE(hash_model(sample_model(2.0, "c", 6.0)), base);
  Model flipped = sample_model(2.0, "c", 5.0);
  flipped.set_sense(Sense::Maximize);
  EXPECT_NE(hash_model(flipped), base);

  // Removed variables renumber positions; ids in expressions stay.
  ArcEnv a, b;
  VarRef gone = a.insert("x", Vtype::Binary, std::nullopt);
  a.remove(gone);
  a.insert("y", Vtype::Binary, std::nullopt);
  b.insert("y", Vtype::Binary, std::nullopt);
  EXPECT_EQ(encode_hash_env(a), encode_hash_env(b));
  // y keeps id 1 after x is removed, so the flags span ids 0 and 1.
  EXPECT_EQ(tessaro_hashing::HashExpr::of(Expression::from_var(a.lookup("y"))).active.size(), 2u);

  // An empty quadratic store contributes nothing: the message of x alone.
  Model q;
  VarRef x = q.add_var("x", Vtype::Binary, std::nullopt);
  const Expression with_store =
      Expression::from_var(x) + Expression::from_dense_quadratic({}, 0, std::nullopt, q.environment());
  EXPECT_EQ(hex(encode_hash_expr(with_store)), "08 01 12 01 01 22 08 00 00 00 00 00 00 F0 3F");
}

TEST(ModelHash, EntriesOfBiasZeroAndEmptyStoresContributeNothing) {
  Model m;
  const VarRef x = m.add_var("x", Vtype::Binary, std::nullopt);
  const VarRef y = m.add_var("y", Vtype::Binary, std::nullopt);
  const VarRef z = m.add_var("z", Vtype::Binary, std::nullopt);
  const VarRef w = m.add_var("w", Vtype::Binary, std::nullopt);
  const Expression plain = 2.0 * x + 3.0 * (y * z) + 1.5;
  const Expression linear = 2.0 * x + 1.5;
  // (with zero entries or empty stores, the same without)
  std::vector<std::pair<Expression, Expression>> cases(8, {plain, plain});
  // Entries cancelled to 0.0 in each store, below, between and above the ids of the others.
  cases[0].first.add_linear(w.id(), 1.0);
  cases[0].first.add_linear(w.id(), -1.0);
  cases[1].first.add_quadratic(x.id(), w.id(), 4.0);
  cases[1].first.add_quadratic(x.id(), w.id(), -4.0);
  const VarId key[] = {x.id(), y.id(), w.id()};
  cases[2].first.add_higher_order(key, 0.0);
  // -0.0: a cancelled entry negated, the rest negated back.
  cases[3].first = -(-plain + w - w);
  // Stores holding nothing else: quadratic and higher-order ones of zero entries, and stores
  // emptied by a zero factor.
  cases[4] = {linear + (y * w - y * w), linear};
  cases[5] = {linear + (x * y * w - x * y * w), linear};
  cases[6] = {linear + (plain * (x * y * w)) * 0.0, linear};
  // Only -0.0 is left here, and it must encode like an expression with no terms.
  cases[7] = {-(1.0 * w - w), Expression(m.environment())};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    cases[k].first.settle();
    EXPECT_EQ(hex(encode_hash_expr(cases[k].first)), hex(encode_hash_expr(cases[k].second)));
  }
  // NaN is no zero.
  Expression with_nan = plain;
  // NaN compares unequal to 0.0, so a filter on zero biases has to keep this entry.
  with_nan.add_linear(w.id(), std::numeric_limits<double>::quiet_NaN());
  with_nan.settle();
  EXPECT_NE(encode_hash_expr(with_nan), encode_hash_expr(plain));

  // A model whose objective and constraint hold such entries hashes as the one without them.
  Model clean("m", Sense::Minimize, m.environment());
  clean.set_objective(plain);
  clean.constraints().add_constraint(Constraint(x + y, 1.0, Comparator::Le, "c"));
  Model zeros("m", Sense::Minimize, m.environment());
  zeros.set_objective(cases[1].first);
  zeros.constraints().add_constraint(Constraint(x + y + z - z, 1.0, Comparator::Le, "c"));
  EXPECT_EQ(hash_model(zeros), hash_model(clean));
}

TEST(ModelHash, InvertedPartnerBeyondTheVariablesStaysInsideItsArrays) {
  Model m;
  VarRef x = m.add_var("x", Vtype::Binary, std::nullopt);
  m.set_objective(Expression::from_var(~x));
  const tessaro_hashing::HashExpr message = tessaro_hashing::HashExpr::of(m.objective());
  // The term in ~x is not counted in num_variables, yet the flags reach two ids although x alone
  // has id 0. Code that sizes one array by the other's count would go wrong here.
  EXPECT_EQ(message.num_variables, 0u);
  EXPECT_EQ(message.active.size(), 2u);
  EXPECT_EQ(hash_model(m), hash_of_bytes(encode_hash_model(m)));
}

TEST(ModelHash, StreamingMatchesTheBufferedMessage) {
  Model m("big", Sense::Maximize);
  std::vector<VarRef> x;
  for (int i = 0; i < 30; ++i) x.push_back(m.add_var("x" + std::to_string(i), Vtype::Integer, std::nullopt));
  Expression objective(m.environment());
  // i runs from 0 to 27, giving 28 distinct cubic terms with biases 0.5 to 27.5. None is zero, so
  // none drops out of the ho_size expected below.
  for (int i = 0; i + 2 < 30; ++i) objective += (x[i] * x[i + 1] * x[i + 2]) * (0.5 + i);
  m.set_objective(std::move(objective));
  for (int k = 0; k < 10; ++k) {
    m.constraints().add_constraint(Constraint(x[k] + x[k + 1], 1.0 + k, Comparator::Ge));
  }
  EXPECT_EQ(hash_model(m), hash_of_bytes(encode_hash_model(m)));
  EXPECT_NE(tessaro_hashing::debug_text(tessaro_hashing::HashExpr::of(m.objective())).find("ho_size: 28"),
            std::string::npos);
}

}  // namespace

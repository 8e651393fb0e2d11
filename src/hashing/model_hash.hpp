// The content hash of a model: SipHash-1-3 (keys 0, 0) over the 8-byte little-endian length of a
// canonical protobuf message followed by the message. The environment's id takes no part.
#pragma once

#include <cstdint>
#include <ranges>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "serializer/versions/v0/expression.hpp"
#include "serializer/wire/message.hpp"

namespace tessaro_hashing {

using tessaro_core::ArcEnv;
using tessaro_core::ConstraintCollection;
using tessaro_core::Expression;
using tessaro_core::Model;
namespace wire = tessaro_serializer::wire;

// One expression over dense arrays of n entries (n covers every id of a term whose bias is not
// zero): the lists of the expression message, filled by the hash's own rules. Entries of bias 0.0
// or -0.0 and stores without any other entry contribute nothing, so that a model and the model
// decoded from its bytes hash alike (decoding drops zero linear and quadratic entries and leaves
// out a store written empty).
struct HashExpr : tessaro_serializer::versions::v0::ExpressionLists {
  static HashExpr of(const Expression& expression);

  using Layout = tessaro_serializer::versions::v0::ExpressionFields<HashExpr, "HashExpr">;
};

// One environment: positions, names and bounds by variable type.
struct HashEnv {
  std::uint32_t id = 0;
  std::uint32_t varcount = 0;
  std::vector<std::uint32_t> binary, spin, integer, real;
  std::vector<std::string> binary_names, spin_names, integer_names, real_names;
  std::vector<bool> integer_bounds_bounded_lower, integer_bounds_bounded_upper;
  std::vector<double> integer_bounds_lower, integer_bounds_upper;
  std::vector<bool> real_bounds_bounded_lower, real_bounds_bounded_upper;
  std::vector<double> real_bounds_lower, real_bounds_upper;

  static HashEnv of(const ArcEnv& env);

  using Layout =
      wire::message<"HashEnv", wire::field<1, "id", &HashEnv::id>, wire::field<2, "varcount", &HashEnv::varcount>,
                    wire::field<3, "binary", &HashEnv::binary>, wire::field<4, "spin", &HashEnv::spin>,
                    wire::field<5, "integer", &HashEnv::integer>, wire::field<6, "real", &HashEnv::real>,
                    wire::field<7, "binary_names", &HashEnv::binary_names>,
                    wire::field<8, "spin_names", &HashEnv::spin_names>,
                    wire::field<9, "integer_names", &HashEnv::integer_names>,
                    wire::field<10, "real_names", &HashEnv::real_names>,
                    wire::field<11, "integer_bounds_bounded_lower", &HashEnv::integer_bounds_bounded_lower>,
                    wire::field<12, "integer_bounds_bounded_upper", &HashEnv::integer_bounds_bounded_upper>,
                    wire::field<13, "integer_bounds_lower", &HashEnv::integer_bounds_lower>,
                    wire::field<14, "integer_bounds_upper", &HashEnv::integer_bounds_upper>,
                    wire::field<15, "real_bounds_bounded_lower", &HashEnv::real_bounds_bounded_lower>,
                    wire::field<16, "real_bounds_bounded_upper", &HashEnv::real_bounds_bounded_upper>,
                    wire::field<17, "real_bounds_lower", &HashEnv::real_bounds_lower>,
                    wire::field<18, "real_bounds_upper", &HashEnv::real_bounds_upper>>;
};

// One constraint collection, written straight from it: each left-hand side's message exists only
// while it is written.
struct HashConstr {
  struct LhsOf {
    HashExpr operator()(const auto& entry) const { return HashExpr::of(entry.second.lhs()); }
  };
  using LhsSides = std::ranges::transform_view<std::ranges::ref_view<const ConstraintCollection::Map>, LhsOf>;

  const ConstraintCollection& constraints;

  LhsSides lhsides() const { return LhsSides(std::views::all(constraints.data()), LhsOf{}); }
  std::vector<double> rhsides() const;
  // Le 0, Eq 1, Ge 2.
  std::vector<std::uint32_t> comparators() const;
  std::vector<std::string> names() const;

  using Layout = wire::message<"HashConstr", wire::field<1, "lhsides", &HashConstr::lhsides, wire::encoded>,
                               wire::field<2, "rhsides", &HashConstr::rhsides>,
                               wire::field<3, "comparators", &HashConstr::comparators>,
                               wire::field<4, "names", &HashConstr::names>>;
};

// The hash message of a model, written straight from it.
struct HashModel {
  const Model& model;

  HashExpr objective() const { return HashExpr::of(model.objective()); }
  HashConstr constraints() const { return {model.constraints()}; }
  HashEnv environment() const { return HashEnv::of(model.environment()); }
  const std::string& name() const { return model.name(); }
  std::string_view sense() const { return tessaro_types::to_string(model.sense()); }

  using Layout = wire::message<"HashModel", wire::field<1, "objective", &HashModel::objective, wire::encoded>,
                               wire::field<2, "constraints", &HashModel::constraints, wire::encoded>,
                               wire::field<3, "environment", &HashModel::environment, wire::encoded>,
                               wire::field<4, "name", &HashModel::name>, wire::field<5, "sense", &HashModel::sense>>;
};

using wire::debug_text;

std::vector<std::uint8_t> encode_hash_expr(const Expression& expression);
std::vector<std::uint8_t> encode_hash_env(const ArcEnv& env);
// The whole hash message, for tests and diagnostics; the hash itself streams it.
std::vector<std::uint8_t> encode_hash_model(const Model& model);

// The length of that message, measured without building it.
std::uint64_t hash_message_length(const Model& model);

// The model's hash; no error path (a removed variable counts as an ordinary one).
std::uint64_t hash_model(const Model& model);

}  // namespace tessaro_hashing

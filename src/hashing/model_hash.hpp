// The content hash of a model: SipHash-1-3 (keys 0, 0) over the 8-byte little-endian length of a
// canonical protobuf message followed by the message. The environment's id takes no part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model.hpp"

namespace tessaro_hashing {

using tessaro_core::ArcEnv;
using tessaro_core::ConstraintCollection;
using tessaro_core::Expression;
using tessaro_core::Model;

// One expression over dense arrays of n entries (n covers every id the stores hold).
struct HashExpr {
  std::uint32_t num_variables = 0;
  std::vector<bool> active;
  double offset = 0.0;
  std::vector<double> linear;
  std::uint32_t quad_size = 0;
  std::vector<std::uint32_t> quad_neighborhood_indices;
  std::vector<std::uint32_t> quad_neighborhoods;
  std::vector<double> quad_neighborhoods_values;
  std::vector<std::uint32_t> quad_neighborhoods_len;
  std::uint32_t ho_size = 0;
  std::vector<double> ho_values;
  std::vector<std::uint32_t> ho_indices;
  std::vector<std::uint32_t> ho_lens;

  static HashExpr of(const Expression& expression);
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
};

std::vector<std::uint8_t> encode_hash_expr(const Expression& expression);
std::vector<std::uint8_t> encode_hash_constr(const ConstraintCollection& constraints);
std::vector<std::uint8_t> encode_hash_env(const ArcEnv& env);
// The whole hash message, for tests and diagnostics; the hash itself streams it.
std::vector<std::uint8_t> encode_hash_model(const Model& model);

std::string debug_text(const HashExpr& message);
std::string debug_text(const HashEnv& message);

// The length of that message, measured without building it.
std::uint64_t hash_message_length(const Model& model);

// The model's hash; no error path (a removed variable counts as an ordinary one).
std::uint64_t hash_model(const Model& model);

}  // namespace tessaro_hashing

// The read roads of the two types read against an environment, each with its round trip there; the
// targets on a fixed environment and on one decoded from the input share them.
#pragma once

#include "serializer/encodables.hpp"
#include "fuzz_support.hpp"

namespace tessaro_fuzz {

#define TESSARO_FUZZ_EXPRESSION_FAULTS kVersionFault, "SerExpression: "
#define TESSARO_FUZZ_COLLECTION_FAULTS \
  TESSARO_FUZZ_EXPRESSION_FAULTS, "SerConstraintCollection: ", "internal error: entered unreachable code: undefined comparator"

inline void expression_road(Input input, const tessaro_core::ArcEnv& env) {
  read_and_round_trip(
      input, {TESSARO_FUZZ_EXPRESSION_FAULTS},
      [&](Input bytes) { return tessaro_serializer::decode_expression(container_of(bytes), env); },
      [](const tessaro_core::Expression& e) { return tessaro_serializer::encode_expression(e, false, {}); }, true);
}

inline void collection_road(Input input, const tessaro_core::ArcEnv& env) {
  read_and_round_trip(
      input, {TESSARO_FUZZ_COLLECTION_FAULTS},
      [&](Input bytes) { return tessaro_serializer::decode_constraint_collection(container_of(bytes), env); },
      [](const tessaro_core::ConstraintCollection& c) {
        return tessaro_serializer::encode_constraint_collection(c, false, {});
      },
      true);
}

}  // namespace tessaro_fuzz

// The per-type entry points: each writer joins its type's message to the byte container (message,
// optional compression, version envelope); each reader takes the container after decompression and
// picks the message layout by its version.
//
// Reading an object from bytes is three calls: `versioned_from_bytes`, `decompress_versioned` (its
// IoError ends the read), then the type's reader below.
#pragma once

#include <cstdint>
#include <optional>

#include "core/constraint_collection.hpp"
#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/model.hpp"
#include "core/solution/solution.hpp"
#include "serializer/compress.hpp"
#include "serializer/versionize.hpp"

namespace tessaro_serializer {

// Each writer puts its container into an output (`..._into`); the function of the same name without
// it returns the container as Bytes.

// Layout-0 `SerEnvironment`, version 0. The caller holds the environment's read lock.
void encode_environment_into(ContainerOutput& output, const tessaro_core::Environment& env,
                             std::optional<bool> compress, std::optional<std::int32_t> level);
inline Bytes encode_environment(const tessaro_core::Environment& env, std::optional<bool> compress,
                                std::optional<std::int32_t> level) {
  return encoded_bytes<&encode_environment_into>(env, compress, level);
}
// Layout-0 `SerExpression`, version 0. VariableNotExisting for a term over a removed variable.
void encode_expression_into(ContainerOutput& output, const tessaro_core::Expression& expression,
                            std::optional<bool> compress, std::optional<std::int32_t> level);
inline Bytes encode_expression(const tessaro_core::Expression& expression, std::optional<bool> compress,
                               std::optional<std::int32_t> level) {
  return encoded_bytes<&encode_expression_into>(expression, compress, level);
}

// Version 0 or none: layout 0; version 1: layout 1. A new environment with a fresh id, every
// variable keeping its id; Decoding for a malformed payload.
tessaro_core::ArcEnv decode_environment(const Versioned& container);
// The same for an expression, built on `env` (its ids are not checked against it).
tessaro_core::Expression decode_expression(const Versioned& container, tessaro_core::ArcEnv env);

// `SerConstraintCollection`, version 0; every version is read with it. The collection is built on
// `env` (its ids are not checked against it).
void encode_constraint_collection_into(ContainerOutput& output, const tessaro_core::ConstraintCollection& collection,
                                       std::optional<bool> compress, std::optional<std::int32_t> level);
inline Bytes encode_constraint_collection(const tessaro_core::ConstraintCollection& collection,
                                          std::optional<bool> compress, std::optional<std::int32_t> level) {
  return encoded_bytes<&encode_constraint_collection_into>(collection, compress, level);
}
tessaro_core::ConstraintCollection decode_constraint_collection(const Versioned& container, tessaro_core::ArcEnv env);

// `SerModel`, version 0; every version is read with it. The caller holds the model's read lock; a
// decoded model has a new environment.
void encode_model_into(ContainerOutput& output, const tessaro_core::Model& model, std::optional<bool> compress,
                       std::optional<std::int32_t> level);
inline Bytes encode_model(const tessaro_core::Model& model, std::optional<bool> compress,
                          std::optional<std::int32_t> level) {
  return encoded_bytes<&encode_model_into>(model, compress, level);
}
tessaro_core::Model decode_model(const Versioned& container);

// Layout-1 `SerSolution`, version 1. The caller holds the solution's read lock. SampleIncorrectLength
// for a solution failing `check_rows`, or holding results without columns.
void encode_solution_into(ContainerOutput& output, const tessaro_core::solution::Solution& solution,
                          std::optional<bool> compress, std::optional<std::int32_t> level);
inline Bytes encode_solution(const tessaro_core::solution::Solution& solution, std::optional<bool> compress,
                             std::optional<std::int32_t> level) {
  return encoded_bytes<&encode_solution_into>(solution, compress, level);
}
// Version 0: layout 0; version 1 or none: layout 1. Feasibility comes back derived from the results.
// Decoding (as for a malformed message) for a solution failing `check_rows`, or holding results
// without columns (which the writer refuses).
tessaro_core::solution::Solution decode_solution(const Versioned& container);

}  // namespace tessaro_serializer

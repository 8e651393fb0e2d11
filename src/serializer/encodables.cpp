/*
 * Joins each library type to its wire message and the message to the byte container. A writer
 * wraps the object in a message and hands it to write_container with a fixed version number, 1 for
 * solutions and 0 for the other types; the matching reader relies on that number wherever two
 * layouts exist. A reader expects a container that is already decompressed, so that its data is
 * the message itself. Solutions pass the same length check on the way out and on the way in, and a
 * failure reads as an encoding error in one case and as a malformed message in the other.
 */
#include "serializer/encodables.hpp"

#include "serializer/utils.hpp"
#include "serializer/versions/v0/constraint.hpp"
#include "serializer/versions/v0/environment.hpp"
#include "serializer/versions/v0/expression.hpp"
#include "serializer/versions/v0/model.hpp"
#include "serializer/versions/v0/solution.hpp"
#include "serializer/versions/v1/environment.hpp"
#include "serializer/versions/v1/expression.hpp"
#include "serializer/versions/v1/solution.hpp"

namespace tessaro_serializer {

namespace {

// Version 0 or none selects layout 0.
bool layout_1(const Versioned& container) { return container.version == Version::V1; }

// SampleIncorrectLength unless the solution can be stored: `check_rows`, and, without columns,
// results of one entry per count, since the message holds the results of every row in one table.
void check_storable(const tessaro_core::solution::Solution& solution) {
  using tessaro_core::solution::Solution;
  // Runs for every solution; a solution with columns has nothing further checked here.
  solution.check_rows();
  if (solution.num_columns() != 0) return;
  const std::size_t rows = solution.num_rows();
  // With 3 rows, a constraint result of 2 entries is refused here, the label naming the result at
  // fault.
  for (const auto& [name, values] : solution.constraint_results()) {
    Solution::check_length(Solution::label("constraint result", name), values.size(), rows);
  }
  for (const auto& [name, values] : solution.variable_bounds()) {
    Solution::check_length(Solution::label("variable bound result", name), values.size(), rows);
  }
}

}  // namespace

// The number 0 and the v0 message belong together: decode_environment picks the layout from the
// version alone, so a layout-0 message under version 1 would be parsed with the wrong fields.
void encode_environment_into(ContainerOutput& output, const tessaro_core::Environment& env,
                             std::optional<bool> compress, std::optional<std::int32_t> level) {
  write_container(output, 0, versions::v0::SerEnvironmentWriter(env), compress, level);
}

void encode_expression_into(ContainerOutput& output, const tessaro_core::Expression& expression,
                            std::optional<bool> compress, std::optional<std::int32_t> level) {
  write_container(output, 0, versions::v0::SerExpressionWriter(expression), compress, level);
}

tessaro_core::ArcEnv decode_environment(const Versioned& container) {
  return tessaro_core::ArcEnv(layout_1(container) ? versions::v1::SerEnvironment::decode_from_bytes(container.data)
                                                  : versions::v0::SerEnvironment::decode_from_bytes(container.data));
}

tessaro_core::Expression decode_expression(const Versioned& container, tessaro_core::ArcEnv env) {
  if (layout_1(container)) return versions::v1::SerExpression::decode_from_bytes(container.data, std::move(env));
  return versions::v0::SerExpression::decode_from_bytes(container.data, std::move(env));
}

void encode_constraint_collection_into(ContainerOutput& output, const tessaro_core::ConstraintCollection& collection,
                                       std::optional<bool> compress, std::optional<std::int32_t> level) {
  write_container(output, 0, versions::v0::SerConstraintCollectionWriter(collection), compress, level);
}

tessaro_core::ConstraintCollection decode_constraint_collection(const Versioned& container, tessaro_core::ArcEnv env) {
  return versions::v0::SerConstraintCollection::decode_from_bytes(container.data, std::move(env));
}

void encode_model_into(ContainerOutput& output, const tessaro_core::Model& model, std::optional<bool> compress,
                       std::optional<std::int32_t> level) {
  // The guard lasts to the end of the function, so the environment stays locked while
  // write_container first measures the message and then writes it. Both passes must agree, since
  // an uncompressed container asks its output for exactly the measured size.
  const auto env = model.environment().read();
  write_container(output, 0, versions::v0::SerModelWriter(model, *env), compress, level);
}

tessaro_core::Model decode_model(const Versioned& container) {
  return versions::v0::SerModel::decode_from_bytes(container.data);
}

void encode_solution_into(ContainerOutput& output, const tessaro_core::solution::Solution& solution,
                          std::optional<bool> compress, std::optional<std::int32_t> level) {
  // Checked before the message is built, so that a refused solution asks the output for no memory.
  check_storable(solution);
  write_container(output, 1, versions::v1::SerSolution::create(solution), compress, level);
}

tessaro_core::solution::Solution decode_solution(const Versioned& container) {
  // Both the parse and the length check stay inside the lambda, because read_solution turns the
  // SampleIncorrectLength of either into a Decoding error. Moved outside, the check would report
  // bad input with the error meant for writers.
  return read_solution([&] {
    // Solutions are the one type whose data without a version is read as layout 1.
    tessaro_core::solution::Solution solution = container.version == Version::V0
                                                    ? versions::v0::SerSolution::decode_from_bytes(container.data)
                                                    : versions::v1::SerSolution::decode_from_bytes(container.data);
    // What the writer refuses is refused here too, so that every solution read can be written.
    check_storable(solution);
    return solution;
  });
}

}  // namespace tessaro_serializer

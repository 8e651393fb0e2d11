/*
 * Replaces each integer variable by its lower bound plus a weighted sum of new binaries, and later
 * rebuilds the integer columns from the binary ones. forward checks the bounds, picks the weights,
 * creates the binaries and gathers the replacements, which are substituted together unless a name
 * clash forces an earlier round. The artifact records the weights and offsets, and backward relies
 * on these alone, looking the binaries up by name.
 */
#include "transform/transformation/integer_to_binary/pass.hpp"

#include <algorithm>
#include <bit>
#include <string>
#include <unordered_set>
#include <utility>

#include "error/error.hpp"
#include "types/excerpt.hpp"

namespace tessaro_transform::transformation::integer_to_binary {

using tessaro_core::Expression;
using tessaro_core::VarId;
using tessaro_core::VarRef;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Bounds;
using tessaro_types::Vtype;

namespace {

// Exclusive limit: a range below it has a bit width of at most 62, so an integer never needs more
// than 62 binaries.
constexpr std::uint64_t kRangeLimit = std::uint64_t{1} << 62;

// The lower bound and the range of an integer variable with finite bounds that fit the pass.
struct Span {
  std::int64_t lower;
  std::uint64_t range;
};

// Rejects bounds in a fixed order: first missing ones, then crossed ones, then those too large for
// the integer arithmetic below. The later checks read the bound values and so depend on the first.
Span checked_span(const std::string& name, const Bounds& bounds) {
  if (!bounds.lower.is_bounded() || !bounds.upper.is_bounded()) {
    const char* sides = bounds.lower.is_bounded() ? "upper" : bounds.upper.is_bounded() ? "lower" : "lower and upper";
    throw TessaroError(ErrorKind::Internal,
                       "Integer variable '" + tessaro_types::excerpt(name) + "' cannot be unbounded at " + sides +
                           " for this pass.");
  }
  const double lower = bounds.lower.value();
  const double upper = bounds.upper.value();
  if (lower > upper) {
    throw TessaroError(ErrorKind::InvalidBounds, "Integer variable '" + tessaro_types::excerpt(name) +
                                                     "' cannot have a lower bound above its upper bound for this pass.");
  }
  // 2^63, the first double above the signed 64-bit range; NaN fails here too.
  constexpr double kTwo63 = 9223372036854775808.0;
  const auto refuse = [&] {
    return TessaroError(ErrorKind::InvalidBounds,
                        "Integer variable '" + tessaro_types::excerpt(name) +
                            "' needs 64-bit bounds and a range below 2^62 for this pass.");
  };
  // This has to come before the casts, since converting a double outside the target type's range
  // is undefined behaviour.
  if (!(lower >= -kTwo63 && upper < kTwo63)) throw refuse();
  const auto low = static_cast<std::int64_t>(lower);
  const auto high = static_cast<std::int64_t>(upper);
  // Exact in unsigned arithmetic, since high >= low.
  const std::uint64_t range = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  // For bounds -3 and 4 the unsigned difference wraps round to 7; a signed difference could
  // overflow for bounds far apart.
  if (range >= kRangeLimit) throw refuse();
  return {low, range};
}

TessaroError internal(std::string text) { return TessaroError(ErrorKind::Internal, std::move(text)); }

}  // namespace

// Picks weights whose subset sums cover exactly 0 to range. For 10, h is 3: the powers 1, 2, 4
// reach 0 to 7, and the last weight 10 - 8 + 1 = 3 lifts that to 10 without passing it. For 7 the
// result is the plain 1, 2, 4, and for 0 the list is empty.
std::vector<std::uint64_t> weights_of(std::uint64_t range) {
  std::vector<std::uint64_t> weights;
  if (range == 0) return weights;
  const int h = std::bit_width(range) - 1;
  weights.reserve(static_cast<std::size_t>(h) + 1);
  for (int i = 0; i < h; ++i) weights.push_back(std::uint64_t{1} << i);
  weights.push_back(range - (std::uint64_t{1} << h) + 1);
  return weights;
}

IntegerToBinaryArtifact IntegerToBinaryPass::forward(Model& model, const PassContext&, bool keep_replaced) const {
  const tessaro_core::ArcEnv& env = model.environment();
  struct Integer {
    VarId id;
    std::string name;
    Bounds bounds;
  };
  // The integers are copied out first, because the loop further down adds variables to the same
  // environment and must not do so while walking it.
  std::vector<Integer> integers;
  {
    auto read = env.read();
    for (const auto& [id, variable] : read->vars()) {
      if (variable.vtype == Vtype::Integer) integers.push_back(Integer{id, variable.name.str(), variable.bounds});
    }
  }
  IntegerToBinaryArtifact artifact;
  if (integers.empty()) return artifact;
  artifact.varmap.reserve(integers.size());
  artifact.offsetmap.reserve(integers.size());

  // The integers gathered for the one substitution.
  std::vector<std::pair<VarRef, Expression>> pending;
  pending.reserve(integers.size());
  std::unordered_set<VarId> pending_ids;
  // Creates a binary; a name held by an integer gathered so far is freed by substituting those
  // first (unless they are kept).
  const auto create = [&](const std::string& name) {
    try {
      return env.insert(name, Vtype::Binary, std::nullopt);
    } catch (const TessaroError& error) {
      if (error.kind() != ErrorKind::VariableExists || keep_replaced) throw;
      const std::optional<VarId> holder = env.read()->find_name(name);
      // Only an integer already gathered has a finished replacement, so a name held by another
      // variable cannot be freed and the original error goes on.
      if (!holder || !pending_ids.contains(*holder)) throw;
    }
    // With integers "x_b0" and then "x", the first binary of "x" needs the name "x_b0", so the
    // integer of that name is substituted now. The integer being worked on is not in the list yet,
    // so its half-built replacement is not used. Clearing both collections keeps the final call
    // from substituting the same integers again.
    model.substitute_many(pending, false, Model::Partners::Listed);  // integers only
    pending.clear();
    pending_ids.clear();
    return env.insert(name, Vtype::Binary, std::nullopt);
  };
  for (const Integer& integer : integers) {
    const Span span = checked_span(integer.name, integer.bounds);
    Expression replacement(env);
    // Bounds 2 to 12 give 2 + b0 + 2 b1 + 4 b2 + 3 b3. With equal bounds the list is empty, and
    // the integer becomes this constant while still getting an artifact entry.
    replacement.set_offset(static_cast<double>(span.lower));
    IntegerToBinaryArtifact::Weights weights;
    const std::vector<std::uint64_t> list = weights_of(span.range);
    weights.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string name = integer.name + "_b" + std::to_string(i);
      const VarRef binary = create(name);
      replacement.add_linear(binary.id(), static_cast<double>(list[i]));
      weights.emplace(std::move(name), list[i]);
    }
    pending.emplace_back(VarRef(env, integer.id), std::move(replacement));
    pending_ids.insert(integer.id);
    artifact.varmap.emplace(integer.name, std::move(weights));
    artifact.offsetmap.emplace(integer.name, span.lower);
  }
  // Handles what is still pending, which is every integer unless a name clash caused an earlier
  // round.
  model.substitute_many(pending, keep_replaced, Model::Partners::Listed);
  return artifact;
}

// Different bit patterns can mean the same integer: with weights 1, 2, 4, 3 the value 3 is either
// 1 + 2 or the last bit alone. Rows that differed over the binaries may therefore agree once
// rebuilt, which is why aggregation comes after the rebuild.
Solution IntegerToBinaryPass::backward(const IntegerToBinaryArtifact& artifact, Solution solution) {
  solution = backward_unfolded(artifact, std::move(solution));
  solution.aggregate();
  return solution;
}

Solution IntegerToBinaryPass::backward_unfolded(const IntegerToBinaryArtifact& artifact, Solution solution) {
  solution.check_rows();
  // A solution without columns (all of the model's integers fixed, a sampler's empty samples) still
  // has its rows in its counts, which the integers' columns take.
  if (!artifact.varmap.empty()) solution.fit_lists_to_counts();
  const std::size_t rows = solution.num_rows();
  const Solution::Columns& columns = solution.columns();
  std::vector<std::string> binaries;
  std::vector<std::vector<double>> rebuilt;
  rebuilt.reserve(artifact.varmap.size());
  for (const auto& [name, weights] : artifact.varmap) {
    const auto offset = artifact.offsetmap.find(name);
    if (offset == artifact.offsetmap.end()) {
      throw internal("No offset for variable '" + tessaro_types::excerpt(name) + "' in artifact.");
    }
    // Every row starts at the offset, and each binary column adds its weight times its value:
    // offset 2 and bits 1, 0, 1, 1 under weights 1, 2, 4, 3 give 10.
    std::vector<double> values(rows, static_cast<double>(offset->second));
    for (const auto& [binary, weight] : weights) {
      const auto column = columns.find(binary);
      if (column == columns.end()) {
        TessaroError error = internal("No entry for variable '{binary_name}' in solution.");
        error.add_note("the solution has no column for the binary variable '" + tessaro_types::excerpt(binary) +
                       "' of the integer '" + tessaro_types::excerpt(name) +
                       "': the solution must be over the pass's output model");
        throw error;
      }
      column->second.add_scaled(0, rows, static_cast<double>(weight), values.data());
      // Only noted for now; the solution keeps its columns until all integers have been computed
      // from them.
      binaries.push_back(binary);
    }
    rebuilt.push_back(std::move(values));
  }
  // Removal has to precede the additions, since after a name clash in forward a restored integer
  // can bear the same name as one of these binaries.
  solution.remove_cols(binaries);
  std::size_t k = 0;
  for (const auto& [name, weights] : artifact.varmap) {
    try {
      // The index matches because both loops walk the same map in the same order.
      solution.add_col(name, Vtype::Integer, std::move(rebuilt[k++]));
    } catch (const TessaroError&) {
      throw internal("adding this column in the backward of integer-to-binary pass must be possible.");
    }
  }
  return solution;
}

}  // namespace tessaro_transform::transformation::integer_to_binary

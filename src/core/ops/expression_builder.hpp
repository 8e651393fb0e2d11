// A bulk builder of expressions: the pieces of products and whole expressions are appended in order and
// the term stores are built once at the end.
//
// Adding pieces one at a time to an expression places each into a sorted store, which costs a
// shift of the store's tail per new entry: quadratic in the number of terms when they come in
// arbitrary order. The builder keeps the pieces as they arrive, sorts them stably by variable and
// pair, and sums each group in arrival order, so its result is bit for bit the expression that the
// same additions one at a time would give (`PieceSink` for pieces, `Expression::add_terms` for
// whole expressions): a zero coefficient creates no entry, an entry that cancels to 0 stays, and a
// quadratic or higher-order store is present exactly when it would be there.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/expression.hpp"
#include "core/ops/products.hpp"

namespace tessaro_core::ops {

class ExpressionBuilder : public TermSink<ExpressionBuilder> {
 public:
  explicit ExpressionBuilder(ArcEnv env) noexcept : env_(std::move(env)) {}

  const ArcEnv& env() const noexcept { return env_; }

  // The offset becomes value + offset.
  void constant(double value) noexcept { offset_ = value + offset_; }
  // A zero bias is skipped.
  void linear(VarId id, double bias) {
    if (bias != 0.0) linear_.push_back({id, bias});
  }
  // A zero bias is skipped and starts no store.
  void quadratic(VarId i, VarId j, double bias) {
    if (bias == 0.0) return;
    quadratic_present_ = true;
    quadratic_.push_back({pair_key(i, j), bias});
  }
  // A zero bias enters a store already present and starts none.
  void higher_order(std::span<const VarId> ids, double bias);
  // As `Expression::add_terms`: DifferentEnvironments unless `terms` shares the environment; its
  // offset and its non-zero linear terms are added; its quadratic and higher-order stores are
  // taken whole (zero entries included) while the builder has none of that kind, otherwise their
  // non-zero quadratic entries and all their higher-order entries are added.
  void add_terms(const Expression& terms);

  void reserve(std::size_t linear, std::size_t quadratic);
  // The expression; the builder is left empty.
  Expression build();

 private:
  struct Piece {
    std::uint64_t key;  // a variable id, or the pair as smaller id << 32 | larger id
    double bias;
  };
  static std::uint64_t pair_key(VarId i, VarId j) noexcept {
    return i < j ? (std::uint64_t{i} << 32 | j) : (std::uint64_t{j} << 32 | i);
  }
  // Sorts `pieces` stably by key and sums each key's biases in arrival order, first bias first.
  static void sum_by_key(std::vector<Piece>& pieces);

  ArcEnv env_;
  double offset_ = 0.0;
  std::vector<Piece> linear_;
  std::vector<Piece> quadratic_;
  bool quadratic_present_ = false;
  std::optional<term::HigherOrder> higher_order_;
};

}  // namespace tessaro_core::ops

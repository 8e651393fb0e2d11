/*
 * Collects linear and quadratic pieces as keyed entries and turns them into sorted stores in
 * `build`. `sum_by_key` orders the entries and merges equal keys, after which the stores can be
 * filled strictly from the back. The offset and the higher-order terms take another path: they are
 * accumulated at once as they arrive. `build` empties the builder but keeps its environment, so it
 * can be filled again.
 */
#include "core/ops/expression_builder.hpp"

#include <algorithm>

#include "core/ops/arithmetic.hpp"
#include "core/term/radix_sort.hpp"

namespace tessaro_core::ops {

using term::Linear;
using term::OneVarTerm;
using term::Quadratic;
using term::TwoVarTerm;

void ExpressionBuilder::higher_order(std::span<const VarId> ids, double bias) {
  if (bias == 0.0 && !higher_order_) return;
  if (!higher_order_) higher_order_.emplace();
  higher_order_->add(ids, bias);
}

void ExpressionBuilder::add_terms(const Expression& terms) {
  // Comes first so that a mismatch leaves the builder unchanged.
  check_same_env(env_, terms.env());
  offset_ = term::sum_of(terms.offset(), offset_);
  for (const OneVarTerm& t : terms.linear_store().terms()) linear(t.idx, t.bias);
  if (const auto& q = terms.quadratic_store()) {
    // A store the builder lacks is taken whole, zero entries included.
    const bool whole = !quadratic_present_;
    // Set even if the incoming store has no entries, so that the built expression has a quadratic
    // store as well. `whole` must be read before this line, or zero entries would be dropped from
    // the first store.
    quadratic_present_ = true;
    for (const TwoVarTerm& row : q->rows()) {
      for (const OneVarTerm& column : row.neighborhood.terms()) {
        if (whole || column.bias != 0.0) quadratic_.push_back({pair_key(row.idx, column.idx), column.bias});
      }
    }
  }
  if (const auto& h = terms.higher_order_store()) {
    if (higher_order_) {
      *higher_order_ += *h;
    } else {
      higher_order_ = *h;
    }
  }
}

void ExpressionBuilder::reserve(std::size_t linear, std::size_t quadratic) {
  linear_.reserve(linear);
  quadratic_.reserve(quadratic);
}

void ExpressionBuilder::sum_by_key(std::vector<Piece>& pieces) {
  const auto by_key = [](const Piece& a, const Piece& b) { return a.key < b.key; };
  // Input that already arrives in key order, repeated keys included, skips the sort.
  if (!std::is_sorted(pieces.begin(), pieces.end(), by_key)) {
    // Stability matters because rounding depends on order: 1e16, 1, -1e16 sums to 0, while 1e16,
    // -1e16, 1 sums to 1.
    term::stable_sort_by_key(pieces.data(), pieces.size(), [](const Piece& p) { return p.key; });
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < pieces.size();) {
    Piece sum = pieces[i++];
    // In arrival order, as a store adds a bias to the entry it holds.
    for (; i < pieces.size() && pieces[i].key == sum.key; ++i) sum.bias = term::sum_of(sum.bias, pieces[i].bias);
    // Writing in place is sound because `out` stays behind `i`. Keys 3, 3, 5 with biases 1, 2, 4
    // become (3, 3) and (5, 4).
    pieces[out++] = sum;
  }
  pieces.resize(out);
}

Expression ExpressionBuilder::build() {
  sum_by_key(linear_);
  Linear linear;
  linear.terms().reserve(linear_.size());
  for (const Piece& p : linear_) linear.push_back(static_cast<VarId>(p.key), p.bias);

  std::optional<Quadratic> quadratic;
  if (quadratic_present_) {
    sum_by_key(quadratic_);
    Quadratic& store = quadratic.emplace();
    for (std::size_t i = 0; i < quadratic_.size();) {
      // The high half of the key is the smaller id. The pair (7, 2) has key 2 << 32 | 7 and lands
      // in row 2, column 7.
      const auto row_id = static_cast<VarId>(quadratic_[i].key >> 32);
      std::size_t end = i;
      while (end < quadratic_.size() && (quadratic_[end].key >> 32) == row_id) ++end;
      store.push_back_empty(row_id);
      term::Neighborhood& row = store.rows().find_or_insert(row_id).neighborhood;
      row.terms().reserve(end - i);
      for (; i < end; ++i) row.push_back(static_cast<VarId>(quadratic_[i].key & 0xffffffffu), quadratic_[i].bias);
    }
  }

  Expression out(env_, offset_, std::move(linear), std::move(quadratic), std::move(higher_order_));
  offset_ = 0.0;
  linear_.clear();
  quadratic_.clear();
  quadratic_present_ = false;
  // A moved-from optional still counts as engaged, so without the reset the next build would carry
  // a higher-order store.
  higher_order_.reset();
  return out;
}

}  // namespace tessaro_core::ops

/*
 * Multiplies term stores entry by entry and reduces each product by the types of its variables
 * before handing it to a `PieceSink`. Products of two variables go through `pair_known`, and
 * longer ones through `factor_list`, which counts repeated factors in `reduce`. Both look records
 * up through `ProductRules::variable`, which throws for an id without a record.
 * `linear_times_linear_plain` bypasses the sink and merges two sorted linear stores straight into
 * a quadratic one. The scratch vectors of `ProductRules` are overwritten even by const methods, so
 * one object must not be used by two threads at once.
 */
#include "core/ops/products.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "error/error.hpp"

namespace tessaro_core::ops {

using term::HigherOrder;
using term::Linear;
using term::OneVarTerm;
using term::Quadratic;
using term::TwoVarTerm;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

// ---- rules ----

std::vector<const Variable*> records_by_id(const Environment& env) {
  // Indexed directly by id, so every id in the environment must be below `next_id()`. Ids without
  // a record stay null. The pointers refer to the environment's own records and are good only
  // while those stay in place.
  std::vector<const Variable*> by_id(static_cast<std::size_t>(env.next_id()), nullptr);
  for (const auto& [id, variable] : env.vars()) by_id[id] = &variable;
  return by_id;
}

const Variable& ProductRules::variable(VarId id) const {
  // An id beyond the table, which includes every id when the table is empty, is looked up in the
  // environment instead. Either way a null result means there is no such variable.
  const Variable* found = id < by_id_.size() ? by_id_[id] : env_.find(id);
  if (found == nullptr) throw TessaroError(ErrorKind::VariableNotExisting, std::to_string(id));
  return *found;
}

namespace {

bool is_binary_like(Vtype vtype) noexcept { return vtype == Vtype::Binary || vtype == Vtype::InvertedBinary; }

double scaled(double value, const std::optional<double>& scale) noexcept {
  // Without a scale the value passes through untouched instead of being multiplied by 1.
  return scale ? term::product_keeping(value, *scale) : value;
}

}  // namespace

namespace {

// The two-factor rule with both records at hand.
ProductRules::Pair pair_known(VarId p, const Variable& vp, VarId q, const Variable& vq) noexcept {
  // In the returned `Pair` the number says how many ids are valid. A binary times itself is one
  // id, a spin times itself is none and so a constant, and an integer or real square keeps the id
  // twice.
  if (q == p) {
    if (is_binary_like(vq.vtype)) return {1, false, {q, 0}};
    if (vq.vtype == Vtype::Spin) return {0, false, {0, 0}};
    return {2, false, {p, q}};
  }
  // A binary and its inverted partner are never both 1, so their product is the constant 0, marked
  // by the `zero` flag.
  if (is_binary_like(vq.vtype) && vp.inverted == q) return {0, true, {0, 0}};
  return {2, false, {p, q}};
}

void two_factor_known(VarId p, const Variable& vp, VarId q, const Variable& vq, double b, PieceSink& sink,
                      const std::optional<double>& scale) {
  const PairProduct product = pair_known(p, vp, q, vq);
  // The scale multiplies a partner pair's 0 too (which it may turn into -0.0 or NaN).
  sink.add(product, scaled(product.zero ? 0.0 : b, scale));
}

// The same for the walks over pairs, out of line: inlined into them, it made them slower (the
// square of a sum of a thousand binaries by a tenth).
[[gnu::noinline]] void two_factor_in_walk(VarId p, const Variable& vp, VarId q, const Variable& vq, double b,
                                          PieceSink& sink, const std::optional<double>& scale) {
  two_factor_known(p, vp, q, vq, b, sink, scale);
}

}  // namespace

void ProductRules::two_factor(VarId p, VarId q, double b, PieceSink& sink, std::optional<double> scale) const {
  two_factor_known(p, variable(p), q, variable(q), b, sink, scale);
}

ProductRules::Pair ProductRules::pair(VarId p, VarId q) const {
  // Two distinct variables of an environment without partners are their pair, records unread: a
  // record is a cache miss where the variables are many (to_ts of 10^7 entries over 10^6
  // variables 2.2x -> 1.2x NumPy's COO build of the same arrays).
  if (plain_pairs(env_.summary(), p, std::array{q})) return {2, false, {p, q}};
  return pair_known(p, variable(p), q, variable(q));
}

// Counts each variable in order of first appearance, then writes out what is left of its power. A
// binary stays once, a spin stays only for an odd count, and integers and reals keep each copy.
// With spin s and integer n, the factors s, n, s, n reduce to n, n. Returns false when the product
// is 0, in which case `out` still holds its old content.
bool ProductRules::reduce(std::span<const VarId> factors, std::vector<VarId>& out) const {
  table_.clear();
  for (VarId id : factors) {
    const Variable& v = variable(id);
    auto known = [&](VarId other) {
      return std::find_if(table_.begin(), table_.end(), [&](const Count& c) { return c.id == other; });
    };
    // The partner is searched among the factors already counted, so the later of the two triggers
    // this.
    if (v.inverted && known(*v.inverted) != table_.end()) return false;
    auto it = known(id);
    if (it == table_.end()) {
      table_.push_back(Count{id, 1, v.vtype});
    } else {
      ++it->count;
    }
  }
  out.clear();
  for (const Count& c : table_) {
    switch (c.vtype) {
      case Vtype::Binary: out.push_back(c.id); break;
      case Vtype::Spin:
        if (c.count % 2 == 1) out.push_back(c.id);
        break;
      case Vtype::InvertedBinary:
      case Vtype::Integer:
      case Vtype::Real: out.insert(out.end(), c.count, c.id); break;
    }
  }
  return true;
}

void ProductRules::factor_list(VarId p, std::span<const VarId> factors, double b, PieceSink& sink,
                               std::optional<double> scale) const {
  // `factors` must not point into `factors_`, because assigning a vector from its own elements is
  // undefined. p goes last, which also fixes its place in the order `reduce` sees.
  factors_.assign(factors.begin(), factors.end());
  factors_.push_back(p);
  if (!reduce(factors_, reduced_)) {
    // A vanishing product is still added to the offset, times the scale, just as
    // `two_factor_known` does for a partner pair.
    sink.constant(scaled(0.0, scale));
    return;
  }
  sink.add(reduced_, scaled(b, scale));
}

// ---- store products ----

void linear_times_number(const Linear& store, double c, PieceSink& sink) {
  for (const OneVarTerm& t : store.terms()) sink.linear(t.idx, term::product_keeping(c, t.bias));
}

void quadratic_times_number(const Quadratic& store, double c, PieceSink& sink) {
  for (const TwoVarTerm& row : store.rows()) {
    for (const OneVarTerm& col : row.neighborhood.terms()) {
      sink.quadratic(row.idx, col.idx, term::product_keeping(c, col.bias));
    }
  }
}

void higher_order_times_number(const HigherOrder& store, double c, PieceSink& sink) {
  for (const auto& [key, bias] : store) sink.higher_order(key, term::product_keeping(c, bias));
}

void ProductRules::linear_times_var(const Linear& store, VarId v, const Variable& vv, PieceSink& sink) const {
  for (const OneVarTerm& t : store.terms()) two_factor_in_walk(v, vv, t.idx, variable(t.idx), t.bias, sink, std::nullopt);
}

void ProductRules::quadratic_times_var(const Quadratic& store, VarId v, PieceSink& sink) const {
  for (const TwoVarTerm& row : store.rows()) {
    for (const OneVarTerm& col : row.neighborhood.terms()) {
      const VarId pair[2] = {row.idx, col.idx};
      // Three factors may collapse to fewer: for spins s and t, the entry s*t times s gives s, t,
      // s, which reduces to t.
      factor_list(v, pair, col.bias, sink);
    }
  }
}

void ProductRules::higher_order_times_var(const HigherOrder& store, VarId v, PieceSink& sink) const {
  for (const auto& [key, bias] : store) factor_list(v, key, bias, sink);
}

void ProductRules::linear_times_linear(const Linear& a, const Linear& b, PieceSink& sink) const {
  // Every record is looked up once, not once per pair.
  std::vector<const Variable*> inner;
  inner.reserve(b.size());
  // This also reports a removed variable of b before any piece reaches the sink, even when a is
  // empty.
  for (const OneVarTerm& y : b.terms()) inner.push_back(&variable(y.idx));
  for (const OneVarTerm& x : a.terms()) {
    const Variable& vx = variable(x.idx);
    std::size_t k = 0;
    // `k` advances in step with b's terms, so `inner[k]` is the record of y. The piece is y's bias
    // scaled by x's.
    for (const OneVarTerm& y : b.terms()) two_factor_in_walk(x.idx, vx, y.idx, *inner[k++], y.bias, sink, x.bias);
  }
}

// Handles operands made only of integers and reals, where no pair is reduced and a square stays a
// pair. Rows and columns come out in ascending order, so entries are only appended. For a = 2x +
// 3y and b = 5x + 7y, with x before y, row x gets 5*2 = 10 and then 7*2 + 5*3 = 29, and row y gets
// 7*3 = 21.
bool ProductRules::linear_times_linear_plain(const Linear& a, const Linear& b, std::optional<Quadratic>& out) const {
  // The records are read in the order of the pair walk: b's, then a's.
  auto plain = [&](const Linear& store) {
    return std::all_of(store.terms().begin(), store.terms().end(), [&](const OneVarTerm& t) {
      const Vtype vtype = variable(t.idx).vtype;
      return vtype == Vtype::Integer || vtype == Vtype::Real;
    });
  };
  if (!plain(b) || !plain(a)) return false;
  const auto& as = a.terms();
  const auto& bs = b.terms();
  constexpr VarId kNone = std::numeric_limits<VarId>::max();
  // Past its end a list yields the largest id, so the minimum below falls to the other list.
  auto id_at = [](const auto& terms, std::size_t k) { return k < terms.size() ? terms[k].idx : kNone; };
  Quadratic q;
  bool made = false;
  // Row r holds the pairs (r, c), c >= r. The walk meets (x = r, y = c) before (x = c, y = r):
  // the piece b_c a_r first, then b_r a_c; the diagonal pair once.
  for (std::size_t ia = 0, ib = 0; ia < as.size() || ib < bs.size();) {
    const VarId r = std::min(id_at(as, ia), id_at(bs, ib));
    const bool in_a = id_at(as, ia) == r;
    const bool in_b = id_at(bs, ib) == r;
    term::Neighborhood* row = nullptr;
    auto add = [&](VarId c, double bias) {
      // A zero piece creates neither row nor entry, but an entry that cancels to 0 stays: (x +
      // y)(x - y) keeps the pair xy with bias 0.
      if (bias == 0.0) return;
      if (row == nullptr) {
        q.push_back_empty(r);
        row = &(--q.rows().end())->neighborhood;
        made = true;
      }
      // A column can receive two pieces in a row, one from each operand; the second is summed into
      // the entry the first one made.
      if (row->empty() || row->terms().back().idx != c) row->push_back_empty(c);
      double& entry = row->terms().back().bias;
      entry = term::sum_of(entry, bias);
    };
    // Columns from b's entries (when r is in a) and from a's entries (when r is in b), merged.
    std::size_t jb = in_a ? ib : bs.size();
    // Both cursors start at the current row, because pairs with a smaller id were already written
    // in that id's row.
    std::size_t ja = in_b ? ia : as.size();
    while (jb < bs.size() || ja < as.size()) {
      const VarId c = std::min(id_at(bs, jb), id_at(as, ja));
      const bool from_b = id_at(bs, jb) == c;
      const bool from_a = id_at(as, ja) == c;
      if (from_b) add(c, term::product_keeping(bs[jb++].bias, as[ia].bias));
      if (from_a) {
        // On the diagonal both pieces would be the same product, so it is added only from b's
        // side.
        if (c != r) add(c, term::product_keeping(bs[ib].bias, as[ja].bias));
        ++ja;
      }
    }
    if (in_a) ++ia;
    if (in_b) ++ib;
  }
  // `out` is left alone when no entry was made, so an empty operand does not produce an empty
  // quadratic store.
  if (made) out = std::move(q);
  return true;
}

void ProductRules::linear_times_quadratic(const Linear& a, const Quadratic& b, PieceSink& sink) const {
  for (const OneVarTerm& x : a.terms()) {
    for (const TwoVarTerm& row : b.rows()) {
      for (const OneVarTerm& col : row.neighborhood.terms()) {
        const VarId pair[2] = {row.idx, col.idx};
        factor_list(x.idx, pair, col.bias, sink, x.bias);
      }
    }
  }
}

void ProductRules::linear_times_higher_order(const Linear& a, const HigherOrder& b, PieceSink& sink) const {
  for (const OneVarTerm& x : a.terms()) {
    for (const auto& [key, bias] : b) factor_list(x.idx, key, bias, sink, x.bias);
  }
}

void ProductRules::quadratic_times_quadratic(const Quadratic& a, const Quadratic& b, PieceSink& sink) const {
  for (const TwoVarTerm& arow : a.rows()) {
    for (const OneVarTerm& acol : arow.neighborhood.terms()) {
      for (const TwoVarTerm& brow : b.rows()) {
        for (const OneVarTerm& bcol : brow.neighborhood.terms()) {
          const VarId list[3] = {acol.idx, brow.idx, bcol.idx};
          // One id is passed as p and the other three as the list; the two biases are multiplied
          // first, so no scale is needed.
          factor_list(arow.idx, list, term::product_keeping(bcol.bias, acol.bias), sink);
        }
      }
    }
  }
}

void ProductRules::quadratic_times_higher_order(const Quadratic& a, const HigherOrder& b, PieceSink& sink) const {
  std::vector<VarId> list;
  for (const TwoVarTerm& row : a.rows()) {
    for (const OneVarTerm& col : row.neighborhood.terms()) {
      for (const auto& [key, bias] : b) {
        // `list` is reused to save allocations. That works because `factor_list` copies it before
        // reducing.
        list.assign(key.begin(), key.end());
        list.push_back(col.idx);
        factor_list(row.idx, list, term::product_keeping(bias, col.bias), sink);
      }
    }
  }
}

void ProductRules::higher_order_times_higher_order(const HigherOrder& a, const HigherOrder& b, PieceSink& sink) const {
  std::vector<VarId> list;
  for (const auto& [key1, b1] : a) {
    for (const auto& [key2, b2] : b) {
      list.assign(key2.begin(), key2.end());
      // The last id of `key1` is left out here and passed as p instead, so `key1` must not be
      // empty. Keys 1, 2, 3 and 4, 5, 6 give the list 4, 5, 6, 1, 2 with p = 3.
      list.insert(list.end(), key1.begin(), key1.end() - 1);
      factor_list(key1.back(), list, term::product_keeping(b2, b1), sink);
    }
  }
}

}  // namespace tessaro_core::ops

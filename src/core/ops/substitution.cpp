#include "core/ops/substitution.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/ops/arithmetic.hpp"
#include "core/ops/products.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"

namespace tessaro_core::ops {

using term::OneVarTerm;
using term::TwoVarTerm;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

namespace {

struct PairTerm {
  VarId i, j;  // i <= j
  double bias;
};

// The pieces of one result: the offset, linear and quadratic terms gathered in any order and
// sorted once at the end (an insertion at its sorted place per piece would cost the length of the
// store), higher-order terms straight into their ordered store. Zero pieces are left out; a sum
// that comes to zero stays, as with the additions of expressions.
class Collector : public TermSink<Collector> {
 public:
  void constant(double value) { offset_ = term::sum_of(offset_, value); }
  void linear(VarId id, double bias) {
    if (bias != 0.0) linear_.push_back(OneVarTerm{id, bias});
  }
  void quadratic(VarId i, VarId j, double bias) {
    if (bias != 0.0) quadratic_.push_back(i <= j ? PairTerm{i, j, bias} : PairTerm{j, i, bias});
  }
  void higher_order(std::span<const VarId> ids, double bias) {
    if (bias == 0.0) return;
    if (!higher_order_) higher_order_.emplace();
    higher_order_->add(ids, bias);
  }

  Expression finish(ArcEnv env) && {
    return Expression(std::move(env), offset_, linear_store(), quadratic_store(), std::move(higher_order_));
  }

 private:
  term::Linear linear_store() {
    term::Linear store;
    if (linear_.empty()) return store;
    const auto by_id = [](const OneVarTerm& a, const OneVarTerm& b) { return a.idx < b.idx; };
    if (!std::is_sorted(linear_.begin(), linear_.end(), by_id)) stable_sort_by(linear_, [](const OneVarTerm& t) { return t.idx; });
    store.terms().reserve(linear_.size());
    for (std::size_t k = 0; k < linear_.size();) {
      double sum = linear_[k].bias;
      std::size_t next = k + 1;
      for (; next < linear_.size() && linear_[next].idx == linear_[k].idx; ++next) sum = term::sum_of(sum, linear_[next].bias);
      store.push_back(linear_[k].idx, sum);
      k = next;
    }
    return store;
  }

  std::optional<term::Quadratic> quadratic_store() {
    if (quadratic_.empty()) return std::nullopt;
    const auto by_pair = [](const PairTerm& a, const PairTerm& b) { return a.i < b.i || (a.i == b.i && a.j < b.j); };
    if (!std::is_sorted(quadratic_.begin(), quadratic_.end(), by_pair)) {
      // By row, then each row (a few entries) by column, both stable.
      stable_sort_by(quadratic_, [](const PairTerm& t) { return t.i; });
      for (std::size_t k = 0; k < quadratic_.size();) {
        std::size_t end = k + 1;
        while (end < quadratic_.size() && quadratic_[end].i == quadratic_[k].i) ++end;
        std::stable_sort(quadratic_.begin() + static_cast<std::ptrdiff_t>(k),
                         quadratic_.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const PairTerm& a, const PairTerm& b) { return a.j < b.j; });
        k = end;
      }
    }
    term::Quadratic store;
    for (std::size_t k = 0; k < quadratic_.size();) {
      term::Neighborhood& row = store.rows().find_or_insert(quadratic_[k].i).neighborhood;
      const VarId i = quadratic_[k].i;
      while (k < quadratic_.size() && quadratic_[k].i == i) {
        double sum = quadratic_[k].bias;
        std::size_t next = k + 1;
        for (; next < quadratic_.size() && quadratic_[next].i == i && quadratic_[next].j == quadratic_[k].j; ++next) {
          sum = term::sum_of(sum, quadratic_[next].bias);
        }
        row.push_back(quadratic_[k].j, sum);
        k = next;
      }
    }
    return store;
  }

  // A stable sort by an id: counting by id when the ids are few beside the entries, else a merge
  // sort.
  template <class T, class Key>
  static void stable_sort_by(std::vector<T>& items, Key key) {
    VarId highest = 0;
    for (const T& item : items) highest = std::max(highest, key(item));
    if (std::uint64_t{highest} >= 4 * std::uint64_t{items.size()} + 4096) {
      std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
      return;
    }
    std::vector<std::uint32_t> start(std::size_t{highest} + 2, 0);
    for (const T& item : items) ++start[key(item) + 1];
    for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    std::vector<T> sorted(items.size());
    for (const T& item : items) sorted[start[key(item)]++] = item;
    items = std::move(sorted);
  }

  double offset_ = 0.0;
  std::vector<OneVarTerm> linear_;
  std::vector<PairTerm> quadratic_;
  std::optional<term::HigherOrder> higher_order_;
};

// A table of the records by id pays for itself when the terms of `e` are many beside the
// variables; so does one byte per id for the common product of two variables: 0 none, 1 a
// variable without a partner (its product with another is their pair), 2 one with a partner.
// Both are left empty otherwise.
void record_tables(const Environment& env, const Expression& e, std::vector<const Variable*>& by_id,
                   std::vector<std::uint8_t>& kind) {
  std::size_t entries = e.linear_store().size();
  if (const auto& quadratic = e.quadratic_store()) {
    for (const TwoVarTerm& row : quadratic->rows()) entries += row.neighborhood.size();
  }
  const std::uint64_t ids = env.next_id();
  if (ids > 8 * std::uint64_t{entries} || ids > 4 * std::uint64_t{env.num_variables()} + 4096) return;
  by_id = records_by_id(env);
  kind.assign(static_cast<std::size_t>(ids), 0);
  for (const auto& [id, variable] : env.vars()) kind[id] = variable.inverted ? 2 : 1;
}

}  // namespace

namespace {

// Calls `visit(id)` for the id of every stored entry of `e`, zero ones included, until it returns
// true; whether one did.
template <class Visit>
bool any_stored_id(const Expression& e, Visit&& visit) {
  for (const OneVarTerm& term : e.linear_store().terms()) {
    if (visit(term.idx)) return true;
  }
  if (const auto& quadratic = e.quadratic_store()) {
    for (const TwoVarTerm& row : quadratic->rows()) {
      if (visit(row.idx)) return true;
      for (const OneVarTerm& column : row.neighborhood.terms()) {
        if (visit(column.idx)) return true;
      }
    }
  }
  if (const auto& higher_order = e.higher_order_store()) {
    for (const auto& [key, bias] : *higher_order) {
      if (std::any_of(key.begin(), key.end(), visit)) return true;
    }
  }
  return false;
}

}  // namespace

template <class AddMonomials>
bool ManySubstitution::add_replacement(VarId id, bool dense, AddMonomials&& add_monomials) {
  if (replacement_of(id) >= 0) return false;
  const auto index = static_cast<std::uint32_t>(replacements_.size()) + 1;
  if (dense && id < dense_.size()) {
    dense_[id] = index;
  } else {
    sparse_.emplace(id, index);
  }
  replaced_.push_back(id);
  Range range{static_cast<std::uint32_t>(monomials_.size()), 0};
  add_monomials([&](std::span<const VarId> ids, double coef) {
    monomials_.push_back(
        Monomial{static_cast<std::uint32_t>(ids_.size()), static_cast<std::uint32_t>(ids.size()), coef});
    ids_.insert(ids_.end(), ids.begin(), ids.end());
    ++range.count;
  });
  replacements_.push_back(range);
  return true;
}

ManySubstitution::ManySubstitution(ArcEnv env, std::span<const std::pair<VarRef, Expression>> pairs,
                                   bool skip_repeats, bool partners)
    : env_(std::move(env)) {
  VarId highest = 0;
  for (const auto& [var, replacement] : pairs) {
    check_same_env(env_, var.env());
    check_same_env(env_, replacement.env());
    var.check_living();
    highest = std::max(highest, var.id());
  }
  const bool dense = std::uint64_t{highest} < 4 * std::uint64_t{pairs.size()} + 4096;
  if (dense && !pairs.empty()) dense_.assign(std::size_t{highest} + 1, 0);
  replacements_.reserve(pairs.size());
  replaced_.reserve(pairs.size());
  for (const auto& pair : pairs) {
    const bool added = add_replacement(pair.first.id(), dense, [&](auto&& add) {
      pair.second.for_each_item([&](const TermView& term) {
        add(term.ids, term.bias);
        return true;
      });
    });
    if (!added && !skip_repeats) {
      throw TessaroError(ErrorKind::VariableNotExisting, std::to_string(pair.first.id()));
    }
  }
  const std::size_t explicit_count = replacements_.size();
  const std::size_t explicit_ids = ids_.size();
  const bool linked = !env_.summary().unlinked();
  if (partners && linked) add_partner_replacements(explicit_count, dense);
  find_leaving(explicit_ids, linked);
}

void ManySubstitution::add_partner_replacements(std::size_t count, bool dense) {
  // Each replaced Binary's partner without a pair of its own: 1 - r, every monomial negated,
  // then the constant 1 - c.
  const auto read = env_.read();
  for (std::size_t k = 0; k < count; ++k) {
    const Variable* variable = read->find(replaced_[k]);
    if (variable == nullptr || variable->vtype != Vtype::Binary || !variable->inverted) continue;
    const Variable* partner = read->find(*variable->inverted);
    if (partner == nullptr || partner->vtype != Vtype::InvertedBinary || partner->inverted != replaced_[k]) continue;
    const Range range = replacements_[k];
    add_replacement(*variable->inverted, dense, [&](auto&& add) {
      double constant = 0.0;
      for (std::uint32_t m = range.first; m < range.first + range.count; ++m) {
        const Monomial monomial = monomials_[m];
        if (monomial.count == 0) {
          constant = monomial.coef;
          continue;
        }
        add(std::span<const VarId>(ids_).subspan(monomial.first, monomial.count), -monomial.coef);
      }
      if (const double complement = 1.0 - constant; complement != 0.0) add(std::span<const VarId>(), complement);
    });
  }
}

void ManySubstitution::find_leaving(std::size_t held_ids, bool linked) {
  // A replaced variable that a replacement holds (a term of it) stays; a partner taken along holds
  // what its binary's replacement holds.
  std::vector<bool> held;
  for (std::size_t k = 0; k < held_ids; ++k) {
    const std::int64_t r = replacement_of(ids_[k]);
    if (r < 0) continue;
    if (held.empty()) held.assign(replacements_.size(), false);
    held[static_cast<std::size_t>(r)] = true;
  }
  // So does the replaced inverted partner of one that stays, and the other way round: a partner
  // without its binary has no value.
  if (!held.empty() && linked) {
    const auto read = env_.read();
    std::vector<bool> kept = held;
    for (std::size_t k = 0; k < replacements_.size(); ++k) {
      const Variable* variable = read->find(replaced_[k]);
      if (variable == nullptr || !variable->inverted) continue;
      const Variable* partner = read->find(*variable->inverted);
      const bool pair = partner != nullptr && partner->inverted == replaced_[k] &&
                        (variable->vtype == Vtype::Binary || variable->vtype == Vtype::InvertedBinary);
      const std::int64_t r = pair ? replacement_of(*variable->inverted) : -1;
      if (r >= 0 && held[static_cast<std::size_t>(r)]) kept[k] = true;
    }
    held = std::move(kept);
  }
  leaving_.reserve(replaced_.size());
  for (std::size_t k = 0; k < replacements_.size(); ++k) {
    if (held.empty() || !held[k]) leaving_.push_back(replaced_[k]);
  }
}

bool ManySubstitution::touches(const Expression& e) const {
  // Every stored entry counts, zero ones too: substituting drops them, and one left behind would
  // name a variable that is about to leave the environment.
  return any_stored_id(e, [&](VarId id) { return replacement_of(id) >= 0; });
}

Expression ManySubstitution::apply(const Expression& e) const {
  check_same_env(env_, e.env());
  if (replaced_.empty() || !touches(e)) return e;
  auto env = e.env().read();
  std::vector<const Variable*> by_id;
  std::vector<std::uint8_t> kind;
  record_tables(*env, e, by_id, kind);
  const ProductRules rules(*env, by_id);
  Collector out;
  std::vector<VarId> list;
  std::vector<VarId> reduced;
  std::vector<std::uint32_t> replaced_factors;

  // One product of the expansion: the factor list with its coefficient.
  const auto emit = [&](double coef) {
    if (coef == 0.0) return;
    switch (list.size()) {
      case 0: out.constant(coef); return;
      case 1: out.linear(list[0], coef); return;
      case 2: {
        const VarId p = list[0], q = list[1];
        if (p != q && p < kind.size() && q < kind.size() && kind[p] == 1 && kind[q] != 0) {
          out.quadratic(p, q, coef);
          return;
        }
        if (const PairProduct product = rules.pair(p, q); !product.zero) out.add(product, coef);
        return;
      }
      default:
        if (rules.reduce(list, reduced)) out.add(reduced, coef);
    }
  };
  // Every choice of one monomial per replaced factor, after the factors that stay.
  const auto expand = [&](auto& self, std::size_t k, double coef) -> void {
    if (k == replaced_factors.size()) {
      emit(coef);
      return;
    }
    const Range range = replacements_[replaced_factors[k]];
    for (std::uint32_t m = range.first; m < range.first + range.count; ++m) {
      const Monomial& monomial = monomials_[m];
      const std::size_t mark = list.size();
      if (monomial.count == 1) {
        list.push_back(ids_[monomial.first]);
      } else {
        list.insert(list.end(), ids_.begin() + monomial.first, ids_.begin() + monomial.first + monomial.count);
      }
      self(self, k + 1, coef * monomial.coef);
      list.resize(mark);
    }
  };

  e.for_each_item([&](const TermView& term) {
    list.clear();
    replaced_factors.clear();
    for (VarId id : term.ids) {
      const std::int64_t r = replacement_of(id);
      if (r < 0) {
        list.push_back(id);
      } else {
        replaced_factors.push_back(static_cast<std::uint32_t>(r));
      }
    }
    if (replaced_factors.empty()) {
      // A term that stays is copied as it is, without the rules.
      out.add(term.ids, term.bias);
    } else {
      expand(expand, 0, term.bias);
    }
    return true;
  });
  Expression result = std::move(out).finish(e.env());
  result.settle();
  return result;
}

}  // namespace tessaro_core::ops

namespace tessaro_core {

Expression Expression::substitute_many(std::span<const std::pair<VarRef, Expression>> pairs) const {
  return ops::ManySubstitution(env_, pairs, false).apply(*this);
}

}  // namespace tessaro_core

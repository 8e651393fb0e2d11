// Products of variables and term stores under the variable-type rules: a binary variable times
// itself is itself, a spin variable times itself is 1, a variable times its inverted partner is
// 0, integer and real variables multiply into quadratic and higher-order terms.
//
// Products add their pieces straight into a target expression, in the order that decides the
// rounding of every coefficient. They read variable types under the caller's environment guard
// and throw VariableNotExisting for an id the environment no longer has.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/environment.hpp"
#include "core/expression.hpp"

namespace tessaro_core::ops {

// The ids of a product of two variables under the rules: none for a constant (`zero` when a
// variable meets its inverted partner, the product 0), one, or the pair.
struct PairProduct {
  std::uint8_t count = 0;
  bool zero = false;
  VarId ids[2] = {0, 0};

  std::span<const VarId> factors() const noexcept { return {ids, count}; }
};

// The base of every sink of product terms (`Sink` has constant, linear, quadratic and
// higher_order): a term given by its factors' ids and its bias goes to the method of its degree.
template <class Sink>
class TermSink {
 public:
  // None, one, two (in product order) or three and more factors.
  void add(std::span<const VarId> ids, double bias) {
    switch (ids.size()) {
      case 0: sink().constant(bias); return;
      case 1: sink().linear(ids[0], bias); return;
      case 2: sink().quadratic(ids[0], ids[1], bias); return;
      default: sink().higher_order(ids, bias); return;
    }
  }
  // The same for the factors of a product of two variables (`ProductRules::pair`), none, one or
  // two; what a product of a variable and its inverted partner adds is the caller's.
  void add(const PairProduct& pair, double bias) { add(pair.factors(), bias); }
  // `bias` times a product of two variables (`ProductRules::pair`): a constant (0 for a variable
  // and its inverted partner), a linear term, or a quadratic one.
  void product(const PairProduct& pair, double bias) { add(pair, pair.zero ? 0.0 : bias); }

 private:
  Sink& sink() noexcept { return static_cast<Sink&>(*this); }
};

// Adds pieces to an expression: constants to the offset, zero linear and quadratic pieces
// skipped, zero higher-order pieces kept only in a present store.
class PieceSink : public TermSink<PieceSink> {
 public:
  explicit PieceSink(Expression& target) noexcept : e_(target) {}

  void constant(double value) { e_.add_offset(value); }
  void linear(VarId id, double bias) { e_.add_linear(id, bias); }
  void quadratic(VarId i, VarId j, double bias) { e_.add_quadratic(i, j, bias); }
  void higher_order(std::span<const VarId> ids, double bias) {
    if (bias != 0.0 || e_.higher_order_store()) e_.add_higher_order(ids, bias);
  }

 private:
  Expression& e_;
};

// The records of `env` by id, null where none: the table of ProductRules' second constructor.
std::vector<const Variable*> records_by_id(const Environment& env);

// The rules, read against one environment.
class ProductRules {
 public:
  explicit ProductRules(const Environment& env) noexcept : env_(env) {}
  // With the environment's records by id (null where none; `records_by_id`), which spares the
  // lookups of a walk over many terms; ids beyond the table are looked up.
  ProductRules(const Environment& env, std::span<const Variable* const> by_id) noexcept : env_(env), by_id_(by_id) {}

  // Receiver p times (q, b); with `scale`, the piece's bias (also a partner pair's constant 0)
  // is then multiplied by it.
  void two_factor(VarId p, VarId q, double b, PieceSink& sink, std::optional<double> scale = std::nullopt) const;
  // Receiver p (appended to the list) times the factor list `factors` with bias b.
  void factor_list(VarId p, std::span<const VarId> factors, double b, PieceSink& sink,
                   std::optional<double> scale = std::nullopt) const;

  // The ids of p times q; the rule two_factor applies.
  using Pair = PairProduct;
  Pair pair(VarId p, VarId q) const;
  // Reduces the factor list `factors` into `out` (first appearance order); false when a variable
  // meets its inverted partner, the product 0. The rule factor_list applies.
  bool reduce(std::span<const VarId> factors, std::vector<VarId>& out) const;

  // Store products: receiver entries outer, argument entries inner.
  // `vv` is the record of v, looked up by the caller.
  void linear_times_var(const term::Linear& store, VarId v, const Variable& vv, PieceSink& sink) const;
  void quadratic_times_var(const term::Quadratic& store, VarId v, PieceSink& sink) const;
  void higher_order_times_var(const term::HigherOrder& store, VarId v, PieceSink& sink) const;
  void linear_times_linear(const term::Linear& a, const term::Linear& b, PieceSink& sink) const;
  // The same product for stores over integer and real variables alone, made row by row into a
  // new quadratic store (absent when no piece is non-zero). Each coefficient receives its pieces
  // in the order of the pair walk above, zero pieces skipped, so the store is the same to the bit
  // as the pieces added to an expression without one. False, with nothing made, when a store
  // holds a variable of another type.
  bool linear_times_linear_plain(const term::Linear& a, const term::Linear& b,
                                 std::optional<term::Quadratic>& out) const;
  void linear_times_quadratic(const term::Linear& a, const term::Quadratic& b, PieceSink& sink) const;
  void linear_times_higher_order(const term::Linear& a, const term::HigherOrder& b, PieceSink& sink) const;
  void quadratic_times_quadratic(const term::Quadratic& a, const term::Quadratic& b, PieceSink& sink) const;
  void quadratic_times_higher_order(const term::Quadratic& a, const term::HigherOrder& b, PieceSink& sink) const;
  void higher_order_times_higher_order(const term::HigherOrder& a, const term::HigherOrder& b, PieceSink& sink) const;

 private:
  const Variable& variable(VarId id) const;

  const Environment& env_;
  std::span<const Variable* const> by_id_;
  // Scratch lists reused across pieces.
  mutable std::vector<VarId> factors_;
  mutable std::vector<VarId> reduced_;
  struct Count {
    VarId id;
    std::uint32_t count;
    Vtype vtype;
  };
  mutable std::vector<Count> table_;
};

// Whether p times each id gives the quadratic term of the pair, read from the environment's
// summary without its lock: p and every id are live variables, none has an inverted partner, and
// none is p itself (a square depends on the type).
template <class Ids>
bool plain_pairs(const EnvSummary& summary, VarId p, const Ids& ids) {
  if (!summary.unlinked() || !summary.holds(p)) return false;
  for (VarId id : ids) {
    if (id == p || !summary.holds(id)) return false;
  }
  return true;
}

// Scaled store products with a number, added to `sink`.
void linear_times_number(const term::Linear& store, double c, PieceSink& sink);
void quadratic_times_number(const term::Quadratic& store, double c, PieceSink& sink);
void higher_order_times_number(const term::HigherOrder& store, double c, PieceSink& sink);

}  // namespace tessaro_core::ops

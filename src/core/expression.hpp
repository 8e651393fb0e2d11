// Expression: a polynomial over the variables of one environment.
//
// How an expression is held
// -------------------------
// An offset, the environment, and three term stores: linear (entries ascending by id), quadratic
// (rows ascending by their smaller id, each a list of columns ascending by the larger id) and
// higher-order (terms by their sorted ids). The quadratic and higher-order stores are absent
// until a term of their kind is added.
//
// States:
// - Own stores: held inline, written in place. A copy copies them, whatever their size.
// - Boxed: the stores in a copy-on-write box (`CowPtr`). Only a sum makes a box: `a + b` with a
//   large `a` (kShareFrom entries or more, in expression.cpp) copies a's stores into a new box that
//   the result holds (a keeps its own; an `a` already boxed shares its box with the result), and
//   copies of a boxed expression share its box from then on. Only a sole holder writes the box;
//   any other first copies it (`CowPtr::write`, the one sole-owner test).
// - Holding a sum back: the result of such a sum shares a's box and holds b's terms (one term
//   inline, or whole stores), its offset already added. They are added when the result is
//   settled: in place when the box is no longer shared (a chain `s = s + t` whose intermediate
//   results die costs the terms added, not the size of the sum), else into a copy that replaces
//   the shared box only once complete. `settle_sum()` adds only these, which is what the left
//   operand of the next sum needs, leaving the stores' own deferred additions for later.
// - Stores holding additions back: a linear entry or a column that would land far from its
//   list's end waits in the list's unsorted tail, merged by a stable sort once the tail outgrows
//   the sorted part; a new quadratic row that does not go last waits in the rows' tail, found
//   through their index; an addition to a store of many rows that goes neither into its last row
//   nor past it is held, and placed with the others in one walk along the rows. Building in any
//   order thus costs about a constant per addition, and the result is the one placing each
//   addition at once would give, to the bit (the biases of one term are summed in arrival order,
//   existing + added). The thresholds, each with its reason beside it: kShiftAtOnce,
//   kPendingAtLeast, kPlaceBelowRows and kHeldAtMost in core/term/deferred.hpp, kIndexFrom (the
//   rows' index) in core/term/quadratic.hpp, kRadixAtLeast (the sort of a tail) in
//   core/term/radix_sort.hpp, and kShareFrom above.
// - Each store keeps this bookkeeping inside itself: an addition goes through the store's own
//   `add` (a quadratic row's columns through `QuadraticRows::add_to_row`, which lists a row whose
//   columns come to hold a tail), and each store's `check_invariants()` says what must hold
//   between its shapes at all times; the tests run it after every step of their random sequences
//   (the C++ ones, and through the test hooks the exact reference and the term orders of the
//   Python ones), and builds with TESSARO_CHECK_STORES (the sanitizer build) after every settle.
//
// Settling and reading: `settle()` adds everything held back; it is the only step of a read that
// changes the expression, and it may allocate, so it is done where an error can still be raised: at the entry of every binding
// method that reads (under the expression's exclusive lock), at the end of each core operation
// that builds an expression (a product, a substitution), and where a model or a constraint takes
// one. Every const read requires a settled expression and changes nothing, so readers may run at
// once under a shared lock; reading an unsettled one is a fault. An operation that reads an
// operand it also changes (`e += e`, or two handles on one expression) settles it before it takes
// the copy it reads. Every change either completes or, raising (std::bad_alloc), leaves the
// expression as it was.
//
// Adding a store operation:
// 1. Change the store only through its own members; a const read of it starts with its
//    settled check (`check_settled()`), a non-const one with `settle()`.
// 2. Say what it allocates and make that first, so that a failure changes nothing (`make_room`,
//    `prepare_sum`); what follows allocates nothing.
// 3. Keep NaN signs as the rules of core/term/nan_sum.hpp say (`sum_of`, `product_keeping`).
// 4. Test it in the random sequences of tests/cpp/term_store_test.cpp, with `check_invariants()`
//    after each step, and through the binding in the exact reference of the Python tests.

#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/environment.hpp"
#include "core/term/boxed.hpp"
#include "core/term/higher_order.hpp"
#include "core/term/linear.hpp"
#include "core/term/quadratic.hpp"
#include "error/error.hpp"
#include "core/var_ref.hpp"
#include "util/cow_ptr.hpp"

namespace tessaro_core {

class SeenIds;

// One term of the term walk: no id for the constant, one for a linear term, two (smaller first)
// for a quadratic term, three or more (ascending, repeats kept) for a higher-order term.
struct TermView {
  std::span<const VarId> ids;
  double bias;
};

// The same with handles on the expression's environment.
struct Item {
  std::vector<VarRef> vars;
  double bias;
};

class Expression {
 public:
  // No terms, offset 0, on `env`.
  explicit Expression(ArcEnv env) noexcept : env_(std::move(env)) {}
  // A copy shares the box of a boxed expression (until either side changes it) and copies stores
  // of its own.
  Expression(const Expression& other);
  Expression(Expression&& other) noexcept;
  Expression& operator=(const Expression& other);
  Expression& operator=(Expression&& other) noexcept;
  ~Expression();
  // From stores built elsewhere (a decoded message), an absent store and an empty one kept apart;
  // nothing is checked against `env`.
  Expression(ArcEnv env, double offset, term::Linear linear, std::optional<term::Quadratic> quadratic,
             std::optional<term::HigherOrder> higher_order)
      : inline_{std::move(linear), std::move(quadratic), std::move(higher_order)}, env_(std::move(env)), offset_(offset) {}

  // A number, on a new environment of its own.
  static Expression from_number(double value);
  // A row-major n-by-n matrix over the ids 0..n-1 of `env`: the diagonal becomes linear terms,
  // the two cells of each pair add up to one quadratic term. Internal error for fewer than n*n
  // values.
  static Expression from_dense_quadratic(std::span<const double> matrix, std::size_t n, std::optional<double> offset,
                                         ArcEnv env);

  // ---- the parts ----
  const ArcEnv& env() const noexcept { return env_; }
  double offset() const noexcept { return offset_; }
  // The quadratic and higher-order stores are absent until a term is added to them; an empty
  // present store is not an absent one.
  const term::Linear& linear_store() const { return stores().linear; }
  const term::Boxed<term::Quadratic>& quadratic_store() const { return stores().quadratic; }
  const std::optional<term::HigherOrder>& higher_order_store() const { return stores().higher_order; }

  // ---- changes (ids are not checked against the environment) ----
  void set_offset(double offset) noexcept { offset_ = offset; }
  // The offset becomes offset + value (a number added: of two NaNs, `value` is kept).
  void add_offset(double value) noexcept { offset_ = term::sum_of(offset_, value); }
  // The offset becomes value + offset (the offset of another expression added, as add_terms adds
  // it: of two NaNs, this expression's is kept).
  void add_offset_of(double value) noexcept { offset_ = term::sum_of(value, offset_); }
  // Adds `bias` to the term of `id`. A zero bias changes nothing; a term that sums to zero stays.
  void add_linear(VarId id, double bias) {
    if (bias != 0.0) stores_mut().linear.add(id, bias);
  }
  // Adds `bias` to the term of the pair, in either order. A zero bias changes nothing (it makes
  // no store); a term that sums to zero stays.
  void add_quadratic(VarId i, VarId j, double bias);
  // Adds `bias` to the term of three or more ids, in any order, repeats kept. The term is entered
  // (and the store made) also for a zero bias.
  void add_higher_order(std::span<const VarId> ids, double bias);
  // Adds the offset and every term of `other`, which may be this expression; DifferentEnvironments
  // unless both share one environment. A store this one lacks is taken over whole, zero terms
  // included.
  void add_terms(const Expression& other);
  void add_terms(Expression&& other);
  // `*this + addend` into a new expression, with the checks and the result of add_terms (this
  // expression need not be settled, only hold no sum back; `addend` is settled). The
  // result of a large expression shares its stores (each side copies them before it changes
  // them) and holds the terms of `addend` pending: they are added to the stores in place at the
  // next read or change of the result when nothing else holds the stores any more (a chain of sums
  // whose intermediate results die costs the terms added, not the size of the sum), else to a copy.
  Expression plus(Expression addend) const;
  // The same for the addend `bias` times the variable `id` (checked by the caller).
  Expression plus_term(VarId id, double bias) const;
  // Multiplies the offset and every term by `factor`; a zero factor empties the stores.
  void scale(double factor);
  // Flips the sign of the offset and of every term.
  void negate();
  // (Each change above either completes or, raising, leaves the expression as it was.)
  // Drops every term and store; the offset stays.
  void clear_terms() noexcept;

  // ---- settling ----
  // Adds every term held back (the terms of a sum, the stores' additions out of order) to the
  // stores. On std::bad_alloc the expression reads as before and holds the same terms back.
  void settle();
  // Whether nothing is held back: every read below requires it.
  bool settled() const noexcept;
  // Adds only the terms of a sum held back, leaving the stores' own additions held back: enough
  // for the left operand of a sum or a difference, which only shares the stores (`plus`), so that
  // a chain of sums merges each store's tail only as often as its additions require.
  void settle_sum();
  bool holds_sum() const noexcept { return has_pending_; }
  // A fault unless every store, and the stores of a sum held back, is whole (each store's
  // `check_invariants`); a settled expression then holds no pending addition anywhere.
  void check_invariants() const;

  // ---- reads (of a settled expression) ----
  double linear(VarId id) const { return stores().linear[id]; }
  double quadratic(VarId i, VarId j) const;
  double higher_order(std::span<const VarId> ids) const;

  // The degree and the kinds of terms count only entries whose bias is not zero (of either sign;
  // NaN is not zero), as the model hash and the byte form's reader do: an expression whose
  // products cancel reads as one without them.
  std::size_t degree() const;
  bool is_constant() const { return degree() == 0; }
  bool has_quadratic() const;
  bool has_higher_order() const;
  EnvId env_id() const { return env_.id(); }

  // Which entries of the stores a walk over their ids takes: every stored one, or those whose
  // bias is not zero (of either sign; NaN is not zero).
  enum class Entries : bool { Stored, NonZero };
  // The distinct variables of the `entries` taken in order of first appearance (linear,
  // quadratic, higher-order entries), inverted binaries left out. Throws VariableNotExisting for a
  // removed variable.
  std::vector<VarRef> vars(Entries entries = Entries::Stored) const;
  // The count of vars(); a removed variable counts as an ordinary one.
  std::size_t num_variables() const;
  // In one walk: which ids occur in a term of any store, as one flag per id up to the highest
  // (every stored entry counts, bias 0.0 and inverted binaries included, unless `entries` takes
  // the non-zero ones only), and the count of the distinct non-inverted variables among them.
  // `strict`: VariableNotExisting for a removed variable; otherwise it counts as an ordinary one.
  struct Occurrences {
    std::vector<bool> ids;
    std::size_t num_variables = 0;
  };
  Occurrences occurrences(bool strict, Entries entries = Entries::Stored) const;
  // An empty set of ids sized for this expression's environment: a bitmap over the ids a dense
  // environment uses.
  SeenIds seen_ids() const;
  // The first id of the stores, in order of first appearance, that the environment does not hold.
  std::optional<VarId> first_missing_id() const;
  // Whether vars() holds the id of `var` (the environment is not compared).
  bool contains(const VarRef& var) const;
  // The distinct types of vars() in order of first appearance.
  std::vector<Vtype> vtypes() const;

  // Calls `visit(TermView)` for each term with a non-zero coefficient: linear, quadratic,
  // higher-order, then the constant; stops early when `visit` returns false.
  template <typename F>
  void for_each_item(F&& visit) const;
  // Calls `visit(id)` for every id the stores hold, terms of coefficient 0 too, repeats included,
  // in the order of the variable walk (vars()).
  template <typename F>
  void for_each_candidate(F&& visit) const;
  // The term walk with handles.
  std::vector<Item> items() const;

  // ---- equality and copies ----
  // Same environment, same variable count and equal term stores: the offset is not compared.
  bool same_terms(const Expression& other) const;
  // One-sided, through variable names: every non-zero term of this one is in `other`.
  bool equal_contents(const Expression& other) const;
  // A copy on `env`, which must have the same variable ids.
  Expression deep_clone(ArcEnv env) const;
  // Copies of all on one new copy of their common environment; DifferentEnvironments otherwise.
  static std::vector<Expression> deep_clone_many(std::span<const Expression* const> expressions);

  // ---- substitution and separation ----
  // `var` replaced by `replacement` in every term, multiplied out under the product rules.
  Expression substitute(const VarRef& var, const Expression& replacement) const;
  // The same for a few pairs at once (each looked up by a walk over the pairs): every term holding
  // a replaced variable is multiplied out with the replacements as they are, none substituted
  // again. The checks of substitute, pair by pair.
  Expression substitute_at_once(std::span<const std::pair<VarRef, Expression>> pairs) const;
  // Every variable of the pairs replaced by its expression, all at once in one sweep (a
  // replacement is taken as it is, not substituted again); the checks of ops::ManySubstitution.
  // Only the listed variables are replaced: an inverted partner is a variable of its own here.
  Expression substitute_many(std::span<const std::pair<VarRef, Expression>> pairs) const;
  // (the terms touching a listed variable, the other terms with the offset).
  std::pair<Expression, Expression> separate(std::span<const VarRef> vars) const;
  // The expression holding `x` alone with bias 1.0.
  static Expression from_var(const VarRef& x);

  // ---- evaluation ----
  // The value on a dense sample indexed by variable id, summed in store order, a NaN given as
  // one_nan gives it. IndexOutOfBounds when the sample is shorter than an id the expression holds.
  double evaluate_sample_quick(std::span<const double> sample) const;
  // `value`, or the positive quiet NaN without payload when `value` is a NaN: what every
  // evaluation, and every statistic of a solution, gives. Which NaN a sum or a product of two NaNs keeps is that of the operand the
  // machine instruction takes first, which the compiler picks as it likes (the operations commute),
  // and inf - inf is a NaN whose sign depends on the processor; the order of the sum decides
  // neither.
  static double one_nan(double value) noexcept {
    return std::isnan(value) ? std::numeric_limits<double>::quiet_NaN() : value;
  }
  // The error of a sample of `length` values that lacks the value of `id`.
  static tessaro_error::TessaroError sample_too_short(VarId id, std::size_t length);

 private:
  template <typename Other>
  void add_terms_of(Other&& other);
  // Calls `visit(id, vtype)` for each distinct non-inverted variable of the `entries` taken that
  // `seen` does not hold yet, and adds every id of the walk to `seen`; `strict` throws for a
  // removed variable, otherwise it passes as an ordinary one (Real). The environment is locked
  // once for the whole walk. Walks of several expressions on one environment share one `seen`.
  template <typename F>
  void walk_vars(SeenIds& seen, bool strict, F&& visit, Entries entries = Entries::Stored) const;
  // Calls `found(id, variable)` or `missing(id)` for each distinct id of the candidate walk (of
  // the non-zero terms only, for `Entries::NonZero`) that `seen` does not hold yet, in order of
  // first appearance, under one read lock, adding each to `seen`.
  template <typename Found, typename Missing>
  void walk_distinct(SeenIds& seen, Found&& found, Missing&& missing, Entries entries = Entries::Stored) const;
  // Calls `walk(expression, seen)` for each expression in turn, with one set of ids per
  // environment: a variable several expressions hold is walked once, and the sets cost each
  // environment's size once, not once an expression.
  template <typename Walk>
  static void walk_sharing_ids(std::span<const Expression* const> expressions, Walk&& walk);
  friend std::vector<VarRef> distinct_vars(std::span<const Expression* const> expressions, Entries entries);
  friend std::vector<Vtype> distinct_vtypes(std::span<const Expression* const> expressions, Entries entries);

  struct Stores {
    term::Linear linear;
    term::Boxed<term::Quadratic> quadratic;
    std::optional<term::HigherOrder> higher_order;
  };
  // The stores, to read: a fault while terms are held back.
  const Stores& stores() const {
    if (has_pending_) [[unlikely]] read_unsettled();
    return boxed_ ? boxed_.read() : inline_;
  }
  // The same to change: the terms held back are added first, shared stores copied.
  Stores& stores_mut() {
    if (!boxed_ && !has_pending_) [[likely]] return inline_;
    return boxed_stores_mut();
  }
  Stores& boxed_stores_mut();
  [[noreturn]] static void read_unsettled();
  // Adds the terms held back. On failure the stores and those terms read together as before.
  void apply_pending();
  // Whether copies should share the stores rather than copy them.
  bool large() const;
  // `into` += the stores of `from` (another object than `into`), the offset left out; on failure
  // `into` and `from` are as they were.
  template <typename From>
  static void add_stores(Stores& into, From&& from);

  // Stores of their own, unless they are boxed: then `boxed_` holds them, maybe shared.
  Stores inline_;
  tessaro_util::CowPtr<Stores> boxed_;
  ArcEnv env_;
  double offset_ = 0.0;
  // A copy of these stores, boxed, to which the held-back terms go; none when `this` is small.
  std::optional<Expression> shared_sum() const;
  // Terms held back for the boxed stores (their offset already added), while `has_pending_`:
  // these stores, or when null the one term `pending_bias_` times `pending_id_`.
  std::unique_ptr<Stores> pending_;
  VarId pending_id_ = 0;
  double pending_bias_ = 0.0;
  bool has_pending_ = false;
};

// The variables of the `entries` taken of several expressions, chained, each once (by environment
// and id), inverted binaries left out; VariableNotExisting for a removed variable.
std::vector<VarRef> distinct_vars(std::span<const Expression* const> expressions,
                                  Expression::Entries entries = Expression::Entries::Stored);
// The distinct types of the same variables, in order of first appearance.
std::vector<Vtype> distinct_vtypes(std::span<const Expression* const> expressions,
                                   Expression::Entries entries = Expression::Entries::Stored);

inline void Expression::add_quadratic(VarId i, VarId j, double bias) {
  if (bias == 0.0) return;
  term::Boxed<term::Quadratic>& quadratic = stores_mut().quadratic;
  if (!quadratic) quadratic.emplace();
  quadratic->add(i, j, bias);
}

inline void Expression::add_higher_order(std::span<const VarId> ids, double bias) {
  std::optional<term::HigherOrder>& higher_order = stores_mut().higher_order;
  if (!higher_order) higher_order.emplace();
  higher_order->add(ids, bias);
}

template <typename F>
void Expression::for_each_item(F&& visit) const {
  const Stores& s = stores();
  for (const term::OneVarTerm& term : s.linear.terms()) {
    if (term.bias == 0.0) continue;
    if (!visit(TermView{std::span<const VarId>(&term.idx, 1), term.bias})) return;
  }
  if (s.quadratic) {
    for (const term::TwoVarTerm& row : s.quadratic->rows()) {
      for (const term::OneVarTerm& column : row.neighborhood.terms()) {
        if (column.bias == 0.0) continue;
        const VarId pair[2] = {row.idx, column.idx};
        if (!visit(TermView{std::span<const VarId>(pair, 2), column.bias})) return;
      }
    }
  }
  if (s.higher_order) {
    for (const auto& [key, bias] : *s.higher_order) {
      if (bias == 0.0) continue;
      if (!visit(TermView{std::span<const VarId>(key), bias})) return;
    }
  }
  if (offset_ != 0.0) visit(TermView{{}, offset_});
}

template <typename F>
void Expression::for_each_candidate(F&& visit) const {
  const Stores& s = stores();
  for (const term::OneVarTerm& term : s.linear.terms()) visit(term.idx);
  if (s.quadratic) {
    for (const term::TwoVarTerm& row : s.quadratic->rows()) {
      // The row's id once, before its first column: the same order of first appearance as
      // visiting it with every column.
      if (row.neighborhood.empty()) continue;
      visit(row.idx);
      for (const term::OneVarTerm& column : row.neighborhood.terms()) visit(column.idx);
    }
  }
  if (s.higher_order) {
    for (const auto& entry : *s.higher_order) {
      for (VarId id : entry.first) visit(id);
    }
  }
}

}  // namespace tessaro_core

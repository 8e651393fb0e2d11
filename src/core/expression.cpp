/*
 * Holds polynomials over one environment's variables as an offset plus linear, quadratic and
 * higher-order stores, which lie inline or in a copy-on-write box. Adding to a large expression
 * does not merge at once: plus and plus_term share the left operand's box and hold the addend
 * back, and the held terms go in when the sum is settled or its stores are next changed. Changes
 * run their failing steps first, so that an exception does not leave half a sum. Questions about
 * variables go through walk_distinct, which offers each id once under the environment's read lock;
 * equality and evaluation read the stores directly.
 */
#include "core/expression.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "core/ops/arithmetic.hpp"
#include "core/seen_ids.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"
#include "types/enum_set.hpp"

namespace tessaro_core {

using term::HigherOrder;
using term::OneVarTerm;
using term::Quadratic;
using term::TwoVarTerm;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

// ---- construction ----

Expression Expression::from_number(double value) {
  // Each number gets a new empty environment of its own, so two expressions made here do not share
  // one.
  Expression e{ArcEnv()};
  e.offset_ = value;
  return e;
}

// Ids 0 to n-1 are taken as they are; whether `env` has variables for them is not checked here.
// The diagonal becomes linear biases, and the two entries of a pair are summed: m[0][1] = 1 and
// m[1][0] = 2 give the one term 3 on (0, 1), while 1 and -1 cancel and store nothing.
Expression Expression::from_dense_quadratic(std::span<const double> m, std::size_t n, std::optional<double> offset,
                                            ArcEnv env) {
  // The division is tested first because n * n could wrap around for a huge n. With 8 values and n
  // = 3, 8 / 3 is 2, so 3 > 2 throws; with 9 values the quotient is 3 and the matrix passes.
  if (n != 0 && (n > m.size() / n || n * n > m.size())) {
    throw TessaroError(ErrorKind::Internal, "dense matrix of dimension " + std::to_string(n) + " needs " +
                                                (n > (SIZE_MAX / n) ? std::string("more") : std::to_string(n * n)) +
                                                " values, " + std::to_string(m.size()) + " given");
  }
  Expression e{std::move(env)};
  e.offset_ = offset.value_or(0.0);
  // The store exists from here on even for a diagonal matrix, so its presence alone does not mean
  // that there are quadratic terms; has_quadratic() asks is_zero() as well.
  Quadratic& quadratic = e.inline_.quadratic.emplace();
  for (std::size_t i = 0; i < n; ++i) {
    e.inline_.linear.add(static_cast<VarId>(i), m[i * n + i]);
    // A row's columns are counted first, so that its room is made once and each column is
    // appended: found and grown column by column, a dense 2000 x 2000 matrix took 432 M
    // instructions (50 M of them reallocating rows as they grew), this way 133 M.
    std::size_t count = 0;
    // The same test as in the loop that appends, so the room made fits the columns that follow.
    // Skipping a count of 0 keeps this loop from creating a row without columns.
    for (std::size_t j = i + 1; j < n; ++j) count += m[i * n + j] + m[j * n + i] != 0.0 ? 1 : 0;
    if (count == 0) continue;
    quadratic.rows().find_or_insert(static_cast<VarId>(i)).neighborhood.make_room(count);
    for (std::size_t j = i + 1; j < n; ++j) {
      const double s = m[i * n + j] + m[j * n + i];
      if (s != 0.0) quadratic.add(static_cast<VarId>(i), static_cast<VarId>(j), s);
    }
  }
  return e;
}

// ---- copies of the stores ----

Expression::Expression(const Expression& other)
    : inline_(other.inline_),
      boxed_(other.boxed_),
      env_(other.env_),
      offset_(other.offset_),
      pending_(other.pending_ ? std::make_unique<Stores>(*other.pending_) : nullptr),
      pending_id_(other.pending_id_),
      pending_bias_(other.pending_bias_),
      has_pending_(other.has_pending_) {}

// The flag is taken from `other` as well, since its box has moved away: left set, it would claim a
// held-back sum without shared stores, which check_invariants rejects.
Expression::Expression(Expression&& other) noexcept
    : inline_(std::move(other.inline_)),
      boxed_(std::move(other.boxed_)),
      env_(std::move(other.env_)),
      offset_(other.offset_),
      pending_(std::move(other.pending_)),
      pending_id_(other.pending_id_),
      pending_bias_(other.pending_bias_),
      has_pending_(std::exchange(other.has_pending_, false)) {}

// The copy is finished before anything here changes, so a failed allocation leaves the target as
// it was.
Expression& Expression::operator=(const Expression& other) {
  if (this != &other) *this = Expression(other);
  return *this;
}

Expression& Expression::operator=(Expression&& other) noexcept {
  if (this != &other) {
    inline_ = std::move(other.inline_);
    boxed_ = std::move(other.boxed_);
    env_ = std::move(other.env_);
    offset_ = other.offset_;
    pending_ = std::move(other.pending_);
    pending_id_ = other.pending_id_;
    pending_bias_ = other.pending_bias_;
    // As in the move constructor, the source must not keep the flag once its box is gone.
    has_pending_ = std::exchange(other.has_pending_, false);
  }
  return *this;
}

Expression::~Expression() = default;

namespace {

// A sum whose left operand holds this many entries or more shares its stores (boxed, copied on
// write, and shared by every copy from then on); a smaller one is copied.
constexpr std::size_t kShareFrom = 16;

}  // namespace

// Terms are held back at two levels: a whole sum beside the box, and additions inside the linear
// and quadratic stores. The sum goes first, because adding it may leave new additions waiting in
// the stores. The check after it returns before boxed_.write(), which would copy shared stores
// although nothing is left to place.
void Expression::settle() {
  settle_sum();
  if (settled()) return;
  // Stores shared with another expression are settled in a copy of this one's own.
  Stores& s = boxed_ ? boxed_.write() : inline_;
  s.linear.settle();
  if (s.quadratic) s.quadratic->settle();
}

// The flag falls only after apply_pending() has returned. If that throws, the sum still counts as
// held back and can be settled later.
void Expression::settle_sum() {
  if (!has_pending_) return;
  apply_pending();
  has_pending_ = false;
}

// Looks at the box or the inline stores directly, so it may be asked at any time. Higher-order
// terms are not asked, as settle() has no step for them.
bool Expression::settled() const noexcept {
  if (has_pending_) return false;
  const Stores& s = boxed_ ? boxed_.read() : inline_;
  return s.linear.settled() && (!s.quadratic || s.quadratic->settled());
}

void Expression::check_invariants() const {
  auto check = [](const Stores& s) {
    s.linear.check_invariants();
    if (s.quadratic) s.quadratic->check_invariants();
    if (s.higher_order) s.higher_order->check_invariants();
  };
  check(boxed_ ? boxed_.read() : inline_);
  TESSARO_CHECK(!has_pending_ || boxed_, "an expression holds a sum back without shared stores");
  // A flag without `pending_` is valid: the sum then holds back the single linear term in
  // `pending_id_` and `pending_bias_`.
  if (has_pending_ && pending_) check(*pending_);
}

void Expression::read_unsettled() {
  tessaro_error::raise_fault("an expression was read while it held terms back");
}

// The held-back sum has to be in the stores before a caller changes them; a scaling, for example,
// would otherwise miss those terms. What is returned belongs to this expression alone: the inline
// stores, or the box after write() has separated it from other sharers.
Expression::Stores& Expression::boxed_stores_mut() {
  if (has_pending_) {
    apply_pending();
    has_pending_ = false;
  }
  if (!boxed_) return inline_;
  return boxed_.write();
}

// Needs a held-back sum, and therefore a box. Clearing `has_pending_` is left to the caller. A
// null `pending_` means the one linear term in the two plain fields.
void Expression::apply_pending() {
  if (!boxed_.sole_owner()) {
    // Into a copy, which replaces the shared stores once it holds every held-back term.
    auto copy = tessaro_util::CowPtr<Stores>::make(boxed_.read());
    if (pending_) {
      // Passed as const so that add_stores copies the terms. If it throws, both the box and
      // `pending_` are still whole.
      add_stores(copy.write(), std::as_const(*pending_));
    } else {
      copy.write().linear.add(pending_id_, pending_bias_);
    }
    boxed_ = std::move(copy);
  } else if (pending_) {
    // With no other owner the box is changed in place, and the held-back stores may be moved from,
    // since they are dropped below.
    add_stores(boxed_.write(), std::move(*pending_));
  } else {
    boxed_.write().linear.add(pending_id_, pending_bias_);
  }
  pending_.reset();
}

// Counts linear terms, each quadratic row with its columns, and higher-order terms, stopping early
// once the limit is reached. With 4 linear terms and two rows of 5 columns the count runs 4, 10,
// 16, so the second row already answers true.
bool Expression::large() const {
  // A store holding additions back counts as large: it is shared rather than read.
  if (boxed_ || !inline_.linear.settled() || (inline_.quadratic && !inline_.quadratic->settled())) return true;
  std::size_t entries = inline_.linear.size();
  if (const auto& quadratic = inline_.quadratic) {
    for (const TwoVarTerm& row : quadratic->rows()) {
      entries += 1 + row.neighborhood.size();
      if (entries >= kShareFrom) return true;
    }
  }
  // Each higher-order term counts once, whatever its number of variables.
  if (inline_.higher_order) entries += inline_.higher_order->size();
  return entries >= kShareFrom;
}

// The start of a sum that shares this expression's stores, or nothing when they are small enough
// to copy. The offset is already set: plus_term keeps it, plus replaces it.
std::optional<Expression> Expression::shared_sum() const {
  const Stores& mine = stores();
  if (!large()) return std::nullopt;
  std::optional<Expression> sum(std::in_place, env_);
  // An existing box is shared as it is. Inline stores are copied into a new box for the sum, while
  // this expression, being const, stays inline; later sums built on the result share that box.
  sum->boxed_ = boxed_ ? boxed_ : tessaro_util::CowPtr<Stores>::make(mine);
  sum->offset_ = offset_;
  return sum;
}

// The addend is a value of its own, so its stores can be taken over. It is settled first because
// its terms are counted and read below.
Expression Expression::plus(Expression addend) const {
  check_same_env(env_, addend.env_);
  addend.settle();
  std::optional<Expression> sum = shared_sum();
  if (!sum) {
    Expression copy = *this;
    copy.add_terms(std::move(addend));
    return copy;
  }
  sum->offset_ = term::sum_of(addend.offset_, offset_);
  Stores& terms = addend.stores_mut();
  if (!terms.quadratic && !terms.higher_order && terms.linear.size() <= 1) {
    // One term or none (what sums of products of a number and a variable add): held in place.
    if (terms.linear.empty()) return std::move(*sum);
    // A single term fits in two plain fields, so no Stores is allocated for it: adding 3·y to a
    // large expression records the id of y and the bias 3.
    sum->pending_id_ = terms.linear.terms()[0].idx;
    sum->pending_bias_ = terms.linear.terms()[0].bias;
  } else {
    sum->pending_ = std::make_unique<Stores>(std::move(terms));
  }
  // Set last, once the held-back terms are in place. The shared stores stay untouched until the
  // sum is settled or changed.
  sum->has_pending_ = true;
  return std::move(*sum);
}

// `id` is taken as an id of this expression's environment. Unlike plus, there is no other
// expression whose environment could be compared.
Expression Expression::plus_term(VarId id, double bias) const {
  std::optional<Expression> sum = shared_sum();
  if (!sum) {
    Expression copy = *this;
    copy.add_linear(id, bias);
    return copy;
  }
  sum->pending_id_ = id;
  sum->pending_bias_ = bias;
  sum->has_pending_ = true;
  return std::move(*sum);
}

// ---- changes ----

template <typename From>
void Expression::add_stores(Stores& into, From&& from) {
  // Taken over from an rvalue (a move, which cannot fail), else copied.
  constexpr bool take = !std::is_const_v<std::remove_reference_t<From>> && !std::is_lvalue_reference_v<From>;
  // Everything that may fail comes first: the placement of `from`'s pending terms, the copies of
  // the stores `into` lacks, room in the stores it has, and the higher-order sum, which either
  // completes or changes nothing.
  if (from.quadratic) from.quadratic->rows();
  // One quadratic term beside linear ones (what `e += c * x * y` adds) goes straight in as `add`
  // places it, after the one other step that may fail: BM_DenseQuboTermByTerm takes 0.75x the
  // instructions of the general sum (whole process, 1.64 G against 2.19 G).
  std::uint32_t row;
  const term::OneVarTerm* only = into.quadratic && from.quadratic && !from.higher_order ? from.quadratic->only_term(row) : nullptr;
  if (only != nullptr) {
    // Room for the linear terms comes before the quadratic add: if either throws, no linear term
    // has been added yet, and the linear sum after them needs no further memory.
    into.linear.make_room(from.linear.size());
    into.quadratic->add(row, only->idx, only->bias);
    into.linear += from.linear;
    return;
  }
  // Copies are built in locals and only moved into `into` at the end, so one that fails leaves
  // `into` unchanged. An rvalue source needs none, as its stores are moved directly.
  term::Boxed<Quadratic> quadratic;
  std::optional<HigherOrder> higher_order;
  if constexpr (!take) {
    if (from.quadratic && !into.quadratic) quadratic = from.quadratic;
    if (from.higher_order && !into.higher_order) higher_order = from.higher_order;
  }
  into.linear.make_room(from.linear.size());
  if (from.quadratic && into.quadratic) into.quadratic->make_room(*from.quadratic);
  // The last step that may fail. It runs before the linear and quadratic sums because those could
  // not be undone.
  if (from.higher_order && into.higher_order) *into.higher_order += *from.higher_order;
  // Nothing below can fail.
  into.linear += from.linear;
  if (from.quadratic) {
    if (into.quadratic) {
      *into.quadratic += *from.quadratic;
    } else if constexpr (take) {
      into.quadratic = std::move(from.quadratic);
    } else {
      into.quadratic = std::move(quadratic);
    }
  }
  // Where both sides had higher-order terms, they were summed above; only a missing store is
  // filled in here.
  if (from.higher_order && !into.higher_order) {
    if constexpr (take) {
      into.higher_order = std::move(from.higher_order);
    } else {
      into.higher_order = std::move(higher_order);
    }
  }
}

template <typename Other>
void Expression::add_terms_of(Other&& other) {
  // Ids mean something only within one environment, so this check comes before either side is
  // touched.
  check_same_env(env_, other.env_);
  // Mine first: when `other` is this expression, its stores are then the ones changed, and added
  // from a copy made before, settled first since the copy is read.
  if (&other == this) settle();
  Stores& mine = stores_mut();
  if (&other == this) {
    // Adding an expression to itself would otherwise read the lists while they change. With the
    // copy, a linear bias of 3 becomes 6.
    const Stores copy = mine;
    add_stores(mine, copy);
  } else if constexpr (std::is_const_v<std::remove_reference_t<Other>>) {
    add_stores(mine, other.stores());
  } else {
    add_stores(mine, std::move(other.stores_mut()));
  }
  // The offset follows the stores, so a failed addition has not changed it.
  offset_ = term::sum_of(other.offset_, offset_);
}

void Expression::add_terms(const Expression& other) { add_terms_of(other); }

void Expression::add_terms(Expression&& other) { add_terms_of(std::move(other)); }

void Expression::scale(double factor) {
  Stores& s = stores_mut();
  // Called for its effect alone: it places the quadratic terms still held back. If it throws, no
  // store has been scaled yet, so the parts cannot end up with different factors.
  if (s.quadratic) s.quadratic->rows();  // the one step that may fail, first
  s.linear *= factor;
  if (s.quadratic) *s.quadratic *= factor;
  if (s.higher_order) *s.higher_order *= factor;
  offset_ = term::product_keeping(offset_, factor);
}

void Expression::negate() {
  Stores& s = stores_mut();
  if (s.quadratic) s.quadratic->rows();  // the one step that may fail, first
  s.linear.negate();
  if (s.quadratic) s.quadratic->negate();
  if (s.higher_order) s.higher_order->negate();
  offset_ = -offset_;
}

// Drops held-back terms without applying them and lets go of the box, which other sharers keep.
// The offset and the environment stay.
void Expression::clear_terms() noexcept {
  pending_.reset();
  has_pending_ = false;
  boxed_.reset();
  inline_ = Stores();
}

// ---- reads ----

double Expression::quadratic(VarId i, VarId j) const {
  // A store that was never made reads as the bias 0.0.
  const auto& quadratic = stores().quadratic;
  return quadratic ? quadratic->at(i, j) : 0.0;
}

double Expression::higher_order(std::span<const VarId> ids) const {
  const auto& higher_order = stores().higher_order;
  return higher_order ? higher_order->at(ids) : 0.0;
}

bool Expression::has_quadratic() const {
  const auto& quadratic = stores().quadratic;
  return quadratic && !quadratic->is_zero();
}

bool Expression::has_higher_order() const {
  const auto& higher_order = stores().higher_order;
  return higher_order && !higher_order->is_zero();
}

// Asks from the highest kind of term down and passes over stores that are present but zero. Linear
// terms beside an empty quadratic store therefore give 1, and an offset alone gives 0.
std::size_t Expression::degree() const {
  if (has_higher_order()) return stores().higher_order->degree();
  if (has_quadratic()) return 2;
  return stores().linear.is_zero() ? 0 : 1;
}

// The bound keeps the set in proportion to the number of variables. With 10 variables and a next
// id of 1000000 it is 2 · 10 + 4096 = 4116; with a next id of 10 it is 10. The read lock is
// released on return, before the walk takes it again.
SeenIds Expression::seen_ids() const {
  auto env = env_.read();
  // A decoded environment may hold a few huge ids: they go to the set's overflow.
  return SeenIds(std::min<std::uint64_t>(env->next_id(), 2 * std::uint64_t{env->num_variables()} + 4096));
}

template <typename Found, typename Missing>
void Expression::walk_distinct(SeenIds& seen, Found&& found, Missing&& missing, Entries entries) const {
  // Held for the whole walk, so a record passed to `found` stays valid during the call. The
  // callbacks run under this lock and must not change the environment.
  auto env = env_.read();
  const auto offer = [&](VarId id) {
    // `seen` belongs to the caller and may already hold ids from earlier expressions; those are
    // not offered again.
    if (!seen.first(id)) return;
    const Variable* variable = env->find(id);
    if (variable == nullptr) {
      missing(id);
    } else {
      found(id, *variable);
    }
  };
  if (entries == Entries::Stored) {
    for_each_candidate(offer);
  } else {
    for_each_item([&](const TermView& term) {
      for (VarId id : term.ids) offer(id);
      return true;
    });
  }
}

template <typename F>
void Expression::walk_vars(SeenIds& seen, bool strict, F&& visit, Entries entries) const {
  // An id without a variable ends a strict walk with an exception; otherwise it is visited as if
  // it were Real.
  walk_distinct(
      seen,
      [&](VarId id, const Variable& variable) {
        // An inverted partner is marked in `seen` but not visited, so lists and counts built on
        // this walk leave it out.
        if (variable.vtype != Vtype::InvertedBinary) visit(id, variable.vtype);
      },
      [&](VarId id) {
        if (strict) throw TessaroError(ErrorKind::VariableNotExisting, std::to_string(id));
        visit(id, Vtype::Real);
      },
      entries);
}

std::optional<VarId> Expression::first_missing_id() const {
  {
    // The guard lives only as long as this block. The general walk further down takes the lock
    // through seen_ids() and walk_distinct(), by which time this one is released.
    const auto env = env_.read();
    const EnvSummary summary = env->summary();
    if ((summary.word() & EnvSummary::kGaps) == 0) {
      // Every id below the next one names a variable: missing are the ids from it on. The walk of
      // for_each_candidate, a list of ascending ids at a time: one whose last id is held is held
      // whole.
      const auto first_in = [&](const auto& terms) -> std::optional<VarId> {
        // With ascending ids, a held last id settles the list in one test.
        if (terms.empty() || summary.holds(terms.back().idx)) return std::nullopt;
        // Held ids form the front of the list, so a binary search finds the first that is not. For
        // ids 1, 4, 9, 12 and a next id of 9, the last is not held and the answer is 9.
        return std::partition_point(terms.begin(), terms.end(), [&](const auto& term) { return summary.holds(term.idx); })
            ->idx;
      };
      const Stores& s = stores();
      if (const auto id = first_in(s.linear.terms())) return id;
      if (s.quadratic) {
        for (const term::TwoVarTerm& row : s.quadratic->rows()) {
          // A row without columns carries no term, so its own id does not count as missing.
          if (row.neighborhood.empty()) continue;
          if (!summary.holds(row.idx)) return row.idx;
          if (const auto id = first_in(row.neighborhood.terms())) return id;
        }
      }
      if (s.higher_order) {
        for (const auto& entry : *s.higher_order) {
          for (VarId id : entry.first) {
            if (!summary.holds(id)) return id;
          }
        }
      }
      return std::nullopt;
    }
  }
  // With gaps, an id below the next one may still be missing, so each distinct id is looked up.
  // The walk goes on to its end, but only the first missing id is kept.
  std::optional<VarId> first;
  SeenIds seen = seen_ids();
  walk_distinct(seen, [](VarId, const Variable&) {},
                [&](VarId id) {
                  if (!first) first = id;
                });
  return first;
}

std::vector<VarRef> Expression::vars(Entries entries) const {
  std::vector<VarRef> out;
  SeenIds seen = seen_ids();
  // Strict: an id whose variable was removed throws rather than giving a handle to nothing. The
  // order is that of first appearance.
  walk_vars(seen, true, [&](VarId id, Vtype) { out.emplace_back(env_, id); }, entries);
  return out;
}

std::size_t Expression::num_variables() const {
  std::size_t count = 0;
  SeenIds seen = seen_ids();
  // Not strict, so a removed variable that still has terms is counted instead of throwing.
  walk_vars(seen, false, [&](VarId, Vtype) { ++count; });
  return count;
}

Expression::Occurrences Expression::occurrences(bool strict, Entries entries) const {
  Occurrences out;
  SeenIds seen = seen_ids();
  walk_vars(seen, strict, [&](VarId, Vtype) { ++out.num_variables; }, entries);
  // The flags mark every id the walk met, inverted partners included, so they can mark more ids
  // than `num_variables` counts.
  out.ids = seen.flags();
  return out;
}

bool Expression::contains(const VarRef& var) const {
  bool found = false;
  SeenIds seen = seen_ids();
  // A removed id can still be found, as the walk is not strict. An InvertedBinary variable is not,
  // because walk_vars does not visit it.
  walk_vars(seen, false, [&](VarId id, Vtype) { found = found || id == var.id(); });
  return found;
}

std::vector<Vtype> Expression::vtypes() const {
  // The temporary array outlives the call, so the span into it stays valid. Missing variables
  // throw here, since distinct_vtypes walks strictly.
  return distinct_vtypes(std::span<const Expression* const>(std::array{this}));
}

template <typename Walk>
void Expression::walk_sharing_ids(std::span<const Expression* const> expressions, Walk&& walk) {
  // One set for each environment, because equal ids in two environments are different variables.
  // Two expressions over one environment share a set, so id 0 used in both is visited once; id 0
  // of another environment is visited separately.
  std::unordered_map<EnvId, SeenIds> sets;
  for (const Expression* e : expressions) {
    auto set = sets.find(e->env_id());
    if (set == sets.end()) set = sets.emplace(e->env_id(), e->seen_ids()).first;
    walk(*e, set->second);
  }
}

std::vector<VarRef> distinct_vars(std::span<const Expression* const> expressions, Expression::Entries entries) {
  std::vector<VarRef> out;
  Expression::walk_sharing_ids(expressions, [&](const Expression& e, SeenIds& seen) {
    e.walk_vars(seen, true, [&](VarId id, Vtype) { out.emplace_back(e.env_, id); }, entries);
  });
  return out;
}

std::vector<Vtype> distinct_vtypes(std::span<const Expression* const> expressions, Expression::Entries entries) {
  std::vector<Vtype> out;
  tessaro_types::VtypeSet seen_vtypes;
  Expression::walk_sharing_ids(expressions, [&](const Expression& e, SeenIds& seen) {
    e.walk_vars(
        seen, true,
        [&](VarId, Vtype vtype) {
          // Types are listed in the order in which they first appear, each one once.
          if (!seen_vtypes.contains(vtype)) {
            seen_vtypes.insert(vtype);
            out.push_back(vtype);
          }
        },
        entries);
  });
  return out;
}

std::vector<Item> Expression::items() const {
  std::vector<Item> out;
  for_each_item([&](const TermView& term) {
    Item item{{}, term.bias};
    item.vars.reserve(term.ids.size());
    for (VarId id : term.ids) item.vars.emplace_back(env_, id);
    out.push_back(std::move(item));
    return true;
  });
  return out;
}

// ---- equality and copies ----

bool Expression::same_terms(const Expression& other) const {
  // Compares terms only; the offsets play no part here.
  if (env_.id() != other.env_.id()) return false;
  if (num_variables() != other.num_variables()) return false;
  const Stores& mine = stores();
  const Stores& theirs = other.stores();
  if (!(mine.linear == theirs.linear)) return false;
  // Presence is compared before contents, which also makes it valid to dereference both stores on
  // the next line.
  if (mine.quadratic.has_value() != theirs.quadratic.has_value()) return false;
  if (mine.quadratic && !(*mine.quadratic == *theirs.quadratic)) return false;
  if (mine.higher_order.has_value() != theirs.higher_order.has_value()) return false;
  return !mine.higher_order || *mine.higher_order == *theirs.higher_order;
}

bool Expression::equal_contents(const Expression& other) const {
  // Ids of this environment map to ids of the other by name; a removed variable finds nothing.
  const auto compare = [&](const Environment& mine, const Environment& theirs) {
    // One buffer serves all terms, cleared for each, so it is not allocated anew every time.
    std::vector<VarId> mapped;
    bool equal = true;
    for_each_item([&](const TermView& term) {
      mapped.clear();
      for (VarId id : term.ids) {
        const Variable* variable = mine.find(id);
        std::optional<VarId> match = variable ? theirs.find_name(variable->name.view()) : std::nullopt;
        if (!match) {
          equal = false;
          return false;
        }
        mapped.push_back(*match);
      }
      double value;
      // The number of ids selects the store in `other`; a term without ids is the offset.
      switch (mapped.size()) {
        case 0: value = other.offset_; break;
        case 1: value = other.linear(mapped[0]); break;
        case 2: value = other.quadratic(mapped[0], mapped[1]); break;
        default: value = other.higher_order(mapped); break;
      }
      // Exact comparison without tolerance. A term whose bias is NaN therefore makes the answer
      // false, even against the same expression.
      equal = value == term.bias;
      return equal;
    });
    return equal;
  };
  // One guard serves both sides here, so this call does not take the same lock twice.
  if (other.env_.same(env_)) {
    auto env = env_.read();
    return compare(*env, *env);
  }
  auto mine = env_.read();
  auto theirs = other.env_.read();
  return compare(*mine, *theirs);
}

// Ids are kept as they are, so `env` must give them the same meaning, as a deep clone of this
// environment does. Boxed stores remain shared with the original until one side writes.
Expression Expression::deep_clone(ArcEnv env) const {
  Expression copy = *this;
  copy.env_ = std::move(env);
  return copy;
}

std::vector<Expression> Expression::deep_clone_many(std::span<const Expression* const> expressions) {
  std::vector<Expression> out;
  if (expressions.empty()) return out;
  const ArcEnv& first = expressions.front()->env_;
  // Made before the checks: a call that fails has still used up one environment id.
  ArcEnv env = first.deep_clone();
  for (const Expression* e : expressions) {
    if (e->env_.same(first)) continue;
    auto a = e->env_.read();
    auto b = first.read();
    // A different handle is accepted only where id, next id and all variable records agree, since
    // the ids of its expression are reused unchanged in the one clone.
    if (a->id() != b->id() || a->next_id() != b->next_id() || a->vars() != b->vars()) {
      throw TessaroError(ErrorKind::DifferentEnvironments);
    }
  }
  out.reserve(expressions.size());
  // All results share the one new environment, so they can still be combined with each other.
  for (const Expression* e : expressions) out.push_back(e->deep_clone(env));
  return out;
}

// ---- evaluation ----

TessaroError Expression::sample_too_short(VarId id, std::size_t length) {
  return TessaroError(ErrorKind::IndexOutOfBounds, std::to_string(id) + ", sample length is " + std::to_string(length));
}

// The sample is indexed by id, not by the order of variables: terms on ids 0 and 5 need at least 6
// values. With offset 1, terms 2·x0 and 3·x0·x1 and the sample (1, 1), the sum runs 1, 3, 6.
double Expression::evaluate_sample_quick(std::span<const double> x) const {
  const auto value = [&](VarId id) {
    if (id >= x.size()) throw sample_too_short(id, x.size());
    return x[id];
  };
  double acc = offset_;
  const Stores& s = stores();
  for (const OneVarTerm& term : s.linear.terms()) acc = acc + term.bias * value(term.idx);
  if (s.quadratic) {
    for (const TwoVarTerm& row : s.quadratic->rows()) {
      // The row's value is read once for all its columns. A row without columns is not looked up,
      // so its id may lie beyond the sample without throwing.
      const double row_value = row.neighborhood.empty() ? 0.0 : value(row.idx);
      for (const OneVarTerm& column : row.neighborhood.terms()) {
        acc = acc + (row_value * value(column.idx)) * column.bias;
      }
    }
  }
  if (s.higher_order) {
    for (const auto& [key, bias] : *s.higher_order) {
      // The product starts from the bias and takes in one variable after another before it joins
      // the sum.
      double t = bias;
      for (VarId id : key) t = t * value(id);
      acc = acc + t;
    }
  }
  return one_nan(acc);
}

}  // namespace tessaro_core

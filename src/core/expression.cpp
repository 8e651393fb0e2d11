#include "core/expression.hpp"

#include <algorithm>
#include <bit>
#include <unordered_set>

#include "core/ops/arithmetic.hpp"
#include "error/error.hpp"
#include "types/enum_set.hpp"

namespace tessaro_core {

using term::HigherOrder;
using term::Linear;
using term::OneVarTerm;
using term::Quadratic;
using term::TwoVarTerm;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

namespace {

// The ids a walk has passed: a bitmap over the environment's ids, a set beyond them.
class SeenIds {
 public:
  explicit SeenIds(std::uint64_t id_limit) : bits_((id_limit + 63) / 64) {}

  // True the first time `id` is offered.
  bool first(VarId id) {
    const std::size_t word = id / 64;
    if (word < bits_.size()) {
      const std::uint64_t mask = std::uint64_t{1} << (id % 64);
      if (bits_[word] & mask) return false;
      bits_[word] |= mask;
      return true;
    }
    return rest_.insert(id).second;
  }

  // One flag per id up to the highest offered.
  std::vector<bool> flags() const {
    std::size_t size = rest_.empty() ? 0 : std::size_t{*std::max_element(rest_.begin(), rest_.end())} + 1;
    for (std::size_t word = bits_.size(); size == 0 && word > 0; --word) {
      if (bits_[word - 1] != 0) size = 64 * (word - 1) + static_cast<std::size_t>(std::bit_width(bits_[word - 1]));
    }
    std::vector<bool> out(size, false);
    for (std::size_t id = 0; id < std::min(size, 64 * bits_.size()); ++id) out[id] = (bits_[id / 64] >> (id % 64)) & 1;
    for (VarId id : rest_) out[id] = true;
    return out;
  }

 private:
  std::vector<std::uint64_t> bits_;
  std::unordered_set<VarId> rest_;
};

}  // namespace

// ---- construction ----

Expression Expression::from_number(double value) {
  Expression e{ArcEnv()};
  e.offset_ = value;
  return e;
}

Expression Expression::from_size(std::size_t value) { return from_number(static_cast<double>(value)); }

Expression Expression::from_linear(Linear linear) {
  Expression e{ArcEnv()};
  e.linear_ = std::move(linear);
  return e;
}

Expression Expression::from_quadratic(Quadratic quadratic) {
  Expression e{ArcEnv()};
  e.quadratic_ = std::move(quadratic);
  return e;
}

Expression Expression::from_higher_order(HigherOrder higher_order) {
  Expression e{ArcEnv()};
  e.higher_order_ = std::move(higher_order);
  return e;
}

Expression Expression::from_dense_quadratic(std::span<const double> m, std::size_t n, std::optional<double> offset,
                                            ArcEnv env) {
  if (n != 0 && (n > m.size() / n || n * n > m.size())) {
    throw TessaroError(ErrorKind::Internal, "dense matrix of dimension " + std::to_string(n) + " needs " +
                                                (n > (SIZE_MAX / n) ? std::string("more") : std::to_string(n * n)) +
                                                " values, " + std::to_string(m.size()) + " given");
  }
  Expression e{std::move(env)};
  e.offset_ = offset.value_or(0.0);
  Quadratic& quadratic = e.quadratic_.emplace();
  for (std::size_t i = 0; i < n; ++i) {
    e.linear_.add(static_cast<VarId>(i), m[i * n + i]);
    for (std::size_t j = i + 1; j < n; ++j) {
      const double s = m[i * n + j] + m[j * n + i];
      if (s != 0.0) quadratic.slot(static_cast<VarId>(i), static_cast<VarId>(j)) += s;
    }
  }
  return e;
}

// ---- changes ----

namespace {

// `into` += `from`; a store `into` lacks is taken over whole (moved out of an rvalue).
template <typename Store, typename From>
void add_store(std::optional<Store>& into, From&& from) {
  if (!from) return;
  if (into) {
    *into += *from;
  } else {
    into = std::forward<From>(from);
  }
}

}  // namespace

template <typename Other>
void Expression::add_terms_of(Other&& other) {
  check_same_env(env_, other.env_);
  offset_ = other.offset_ + offset_;
  linear_ += other.linear_;
  add_store(quadratic_, std::forward<Other>(other).quadratic_);
  add_store(higher_order_, std::forward<Other>(other).higher_order_);
}

void Expression::add_terms(const Expression& other) { add_terms_of(other); }

void Expression::add_terms(Expression&& other) { add_terms_of(std::move(other)); }

void Expression::scale(double factor) noexcept {
  offset_ = offset_ * factor;
  linear_ *= factor;
  if (quadratic_) *quadratic_ *= factor;
  if (higher_order_) *higher_order_ *= factor;
}

void Expression::negate() noexcept {
  offset_ = -offset_;
  linear_ = -linear_;
  if (quadratic_) *quadratic_ = -*quadratic_;
  if (higher_order_) *higher_order_ = -*higher_order_;
}

void Expression::clear_terms() noexcept {
  linear_ = Linear();
  quadratic_.reset();
  higher_order_.reset();
}

// ---- reads ----

double Expression::quadratic(VarId i, VarId j) const noexcept { return quadratic_ ? quadratic_->at(i, j) : 0.0; }

double Expression::higher_order(std::span<const VarId> ids) const {
  return higher_order_ ? higher_order_->at(ids) : 0.0;
}

bool Expression::has_quadratic() const noexcept {
  if (!quadratic_) return false;
  for (const TwoVarTerm& row : quadratic_->rows()) {
    if (!row.neighborhood.empty()) return true;
  }
  return false;
}

bool Expression::has_higher_order() const noexcept { return higher_order_ && !higher_order_->is_zero(); }

std::size_t Expression::degree() const noexcept {
  if (has_higher_order()) return higher_order_->degree();
  if (has_quadratic()) return 2;
  return linear_.empty() ? 0 : 1;
}

template <typename F>
void Expression::for_each_candidate(F&& visit) const {
  for (const OneVarTerm& term : linear_.terms()) visit(term.idx);
  if (quadratic_) {
    for (const TwoVarTerm& row : quadratic_->rows()) {
      // The row's id once, before its first column: the same order of first appearance as
      // visiting it with every column.
      if (row.neighborhood.empty()) continue;
      visit(row.idx);
      for (const OneVarTerm& column : row.neighborhood.terms()) visit(column.idx);
    }
  }
  if (higher_order_) {
    for (const auto& entry : *higher_order_) {
      for (VarId id : entry.first) visit(id);
    }
  }
}

template <typename Found, typename Missing>
auto Expression::walk_distinct(Found&& found, Missing&& missing) const {
  auto env = env_.read();
  // The bitmap covers the ids a dense environment uses; a decoded one may hold a few huge ids.
  SeenIds seen(std::min<std::uint64_t>(env->next_id(), 2 * std::uint64_t{env->num_variables()} + 4096));
  for_each_candidate([&](VarId id) {
    if (!seen.first(id)) return;
    const Variable* variable = env->find(id);
    if (variable == nullptr) {
      missing(id);
    } else {
      found(id, *variable);
    }
  });
  return seen;
}

template <typename F>
auto Expression::walk_vars(bool strict, F&& visit) const {
  return walk_distinct(
      [&](VarId id, const Variable& variable) {
        if (variable.vtype != Vtype::InvertedBinary) visit(id, variable.vtype);
      },
      [&](VarId id) {
        if (strict) throw TessaroError(ErrorKind::VariableNotExisting, std::to_string(id));
        visit(id, Vtype::Real);
      });
}

std::optional<VarId> Expression::first_missing_id() const {
  std::optional<VarId> first;
  walk_distinct([](VarId, const Variable&) {},
                [&](VarId id) {
                  if (!first) first = id;
                });
  return first;
}

std::vector<VarRef> Expression::vars() const {
  std::vector<VarRef> out;
  walk_vars(true, [&](VarId id, Vtype) { out.emplace_back(env_, id); });
  return out;
}

std::size_t Expression::num_variables() const {
  std::size_t count = 0;
  walk_vars(false, [&](VarId, Vtype) { ++count; });
  return count;
}

Expression::Occurrences Expression::occurrences(bool strict) const {
  Occurrences out;
  out.ids = walk_vars(strict, [&](VarId, Vtype) { ++out.num_variables; }).flags();
  return out;
}

std::vector<VarId> Expression::var_ids() const {
  std::vector<VarId> out;
  walk_vars(false, [&](VarId id, Vtype) { out.push_back(id); });
  return out;
}

bool Expression::contains(const VarRef& var) const {
  bool found = false;
  walk_vars(false, [&](VarId id, Vtype) { found = found || id == var.id(); });
  return found;
}

std::vector<Vtype> Expression::vtypes() const {
  std::vector<Vtype> out;
  tessaro_types::VtypeSet seen;
  walk_vars(true, [&](VarId, Vtype vtype) {
    if (!seen.contains(vtype)) {
      seen.insert(vtype);
      out.push_back(vtype);
    }
  });
  return out;
}

std::vector<VarRef> distinct_vars(std::span<const Expression* const> expressions) {
  struct KeyHash {
    std::size_t operator()(const std::pair<EnvId, VarId>& key) const noexcept {
      return std::hash<std::uint64_t>{}(key.first * 0x9e3779b97f4a7c15ULL ^ key.second);
    }
  };
  std::vector<VarRef> out;
  std::unordered_set<std::pair<EnvId, VarId>, KeyHash> seen;
  for (const Expression* e : expressions) {
    if (expressions.size() == 1) return e->vars();
    const EnvId env = e->env_id();
    for (VarRef& var : e->vars()) {
      if (seen.emplace(env, var.id()).second) out.push_back(std::move(var));
    }
  }
  return out;
}

std::vector<Vtype> distinct_vtypes(std::span<const Expression* const> expressions) {
  std::vector<Vtype> out;
  tessaro_types::VtypeSet seen;
  for (const Expression* e : expressions) {
    for (Vtype vtype : e->vtypes()) {
      if (!seen.contains(vtype)) {
        seen.insert(vtype);
        out.push_back(vtype);
      }
    }
  }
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
  if (env_.id() != other.env_.id()) return false;
  if (num_variables() != other.num_variables()) return false;
  if (!(linear_ == other.linear_)) return false;
  if (quadratic_.has_value() != other.quadratic_.has_value()) return false;
  if (quadratic_ && !(*quadratic_ == *other.quadratic_)) return false;
  if (higher_order_.has_value() != other.higher_order_.has_value()) return false;
  return !higher_order_ || *higher_order_ == *other.higher_order_;
}

bool Expression::equal_contents(const Expression& other) const {
  // Ids of this environment map to ids of the other by name; a removed variable finds nothing.
  const auto compare = [&](const Environment& mine, const Environment& theirs) {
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
      switch (mapped.size()) {
        case 0: value = other.offset_; break;
        case 1: value = other.linear(mapped[0]); break;
        case 2: value = other.quadratic(mapped[0], mapped[1]); break;
        default: value = other.higher_order(mapped); break;
      }
      equal = value == term.bias;
      return equal;
    });
    return equal;
  };
  if (other.env_.same(env_)) {
    auto env = env_.read();
    return compare(*env, *env);
  }
  auto mine = env_.read();
  auto theirs = other.env_.read();
  return compare(*mine, *theirs);
}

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
    if (a->id() != b->id() || a->next_id() != b->next_id() || a->vars() != b->vars()) {
      throw TessaroError(ErrorKind::DifferentEnvironments);
    }
  }
  out.reserve(expressions.size());
  for (const Expression* e : expressions) out.push_back(e->deep_clone(env));
  return out;
}

// ---- evaluation ----

TessaroError Expression::sample_too_short(VarId id, std::size_t length) {
  return TessaroError(ErrorKind::IndexOutOfBounds, std::to_string(id) + ", sample length is " + std::to_string(length));
}

double Expression::evaluate_sample_quick(std::span<const double> x) const {
  const auto value = [&](VarId id) {
    if (id >= x.size()) throw sample_too_short(id, x.size());
    return x[id];
  };
  double acc = offset_;
  for (const OneVarTerm& term : linear_.terms()) acc = acc + term.bias * value(term.idx);
  if (quadratic_) {
    for (const TwoVarTerm& row : quadratic_->rows()) {
      const double row_value = row.neighborhood.empty() ? 0.0 : value(row.idx);
      for (const OneVarTerm& column : row.neighborhood.terms()) {
        acc = acc + (row_value * value(column.idx)) * column.bias;
      }
    }
  }
  if (higher_order_) {
    for (const auto& [key, bias] : *higher_order_) {
      double t = bias;
      for (VarId id : key) t = t * value(id);
      acc = acc + t;
    }
  }
  return one_nan(acc);
}

}  // namespace tessaro_core

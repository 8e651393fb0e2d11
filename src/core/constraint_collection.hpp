// Constraints under unique keys, in the order they were added. Removing one costs the same
// wherever it stands (its place is marked, the marks compacted in bulk).
#pragma once

#include <algorithm>
#include <cstddef>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/constraint.hpp"
#include "core/marked_list.hpp"

namespace tessaro_core {

namespace ops {
class ManySubstitution;
}  // namespace ops

class ConstraintCollection {
 public:
  using Map = MarkedMap<Constraint>;

  ConstraintCollection() = default;

  std::size_t size() const noexcept { return data_.size(); }
  bool empty() const noexcept { return data_.empty(); }
  Map::const_iterator begin() const noexcept { return data_.begin(); }
  Map::const_iterator end() const noexcept { return data_.end(); }
  const Map& data() const noexcept { return data_; }
  // Room for `n` constraints in all, made at once: a reader or decoder that knows its rows fills the
  // list without moving it as it grows.
  void reserve(std::size_t n) { data_.reserve(n); }

  // The key: `name`, else "c{size}" for an auto-named constraint, else its own name. Throws
  // DuplicateConstraintName (checked first) or ConstraintNameInvalid; the stored constraint's
  // name becomes the key.
  std::string add_constraint(Constraint constraint, std::optional<std::string> name = std::nullopt);
  // Each entry of `other` under prefix + key; stops at the first error (earlier entries stay).
  std::vector<std::string> add_collection(ConstraintCollection other, std::optional<std::string> prefix = std::nullopt);
  // Files `constraint` under `key` as a reader does, without the naming rules: a new key comes
  // last, a present one keeps its position and takes the constraint.
  void file(std::string key, Constraint constraint);
  // Replaces the constraint under `key` as given; NoConstraintForKey when absent.
  void set_constraint(std::string_view key, Constraint constraint);
  // Removes `key`, keeping the order of the others; NoConstraintForKey when absent.
  void remove_constraint(std::string_view key);
  // Removes the first `n` constraints (at most all) in one pass, keeping the order of the others.
  void remove_first(std::size_t n) { data_.erase_first(n); }
  bool contains(std::string_view key) const { return data_.find(key) != data_.end(); }
  const Constraint& get(std::string_view key) const;
  // The key must be present (a fault otherwise).
  const Constraint& operator[](std::string_view key) const;

  // visit(key, constraint) for each constraint in collection order, the constraint open to change
  // in place; keys and order stay.
  template <class F>
  void for_each_mut(F&& visit) {
    for (auto& [key, constraint] : data_) visit(std::as_const(key), constraint);
  }

  // The distinct variables of the left-hand sides, in order of first appearance.
  std::vector<VarRef> vars() const;
  // The distinct comparators, in order of first appearance.
  std::vector<Comparator> ctypes() const;
  // The distinct variable types of the left-hand sides, in order of first appearance.
  std::vector<Vtype> vtypes() const;

  // The left-hand sides in collection order.
  std::vector<const Expression*> left_sides() const;

  // Each constraint's outcome on the sample, in collection order.
  std::vector<std::pair<std::string, bool>> evaluate_sample_quick(std::span<const double> sample) const;
  ConstraintCollection deep_clone(ArcEnv env) const;
  // All left-hand sides substituted, or none (the first error is thrown and nothing changes).
  void substitute(const VarRef& var, const Expression& replacement);
  // The two halves of that: the new left-hand sides in collection order (Expression::
  // substitute_at_once of the pairs), then putting them in.
  std::vector<Expression> substituted_left_sides(std::span<const std::pair<VarRef, Expression>> pairs) const;
  void replace_left_sides(std::vector<Expression> left_sides) noexcept;
  // The same where a value is present; an absent one leaves its left-hand side as it is.
  void replace_left_sides(std::vector<std::optional<Expression>> left_sides) noexcept;
  // Every left-hand side through Expression::substitute_many, all or none.
  void substitute_many(std::span<const std::pair<VarRef, Expression>> pairs);
  // The left-hand sides the substitution changes, in collection order (absent where it does not).
  std::vector<std::optional<Expression>> substituted_left_sides(const ops::ManySubstitution& substitution) const;

  // The same keys with equal constraints, in any order.
  friend bool operator==(const ConstraintCollection& a, const ConstraintCollection& b);
  bool equal_contents(const ConstraintCollection& other) const;
  // The store's own checks (a fault when one fails); for tests.
  void check_invariants() const { data_.check_invariants(); }

 private:
  Map data_;
};

}  // namespace tessaro_core

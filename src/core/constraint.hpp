// Constraints: an expression compared with a number, under a name.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/expression.hpp"
#include "types/enums.hpp"

namespace tessaro_core {

using tessaro_types::Comparator;

// Numbers the constraints made without a name: "c0", "c1", ...
extern std::atomic<std::uint64_t> CONSTRAINT_COUNTER;

// Non-empty, an alphabetic first character, not starting with "inf" or "nan" in any case.
// Throws ConstraintNameInvalid.
void validate_constraint_name(std::optional<std::string_view> name);

class Constraint {
 public:
  // Moves the constant of `lhs` to the right-hand side; without a name, generates "c{n}". The
  // left-hand side is settled (Expression::settle) as it is taken.
  Constraint(Expression lhs, double rhs, Comparator comparator, std::optional<std::string> name = std::nullopt);
  // Without a name, drawing counter values until `taken("c{n}")` is false: a reader filing
  // constraints under their names keeps an unnamed one off the names it files the others under.
  Constraint(Expression lhs, double rhs, Comparator comparator, const std::function<bool(std::string_view)>& taken);

  const Expression& lhs() const noexcept { return lhs_; }
  double rhs() const noexcept { return rhs_; }
  Comparator comparator() const noexcept { return comparator_; }
  const std::string& name() const noexcept { return name_; }
  bool auto_name() const noexcept { return auto_name_; }

  // A checked new name; auto_name becomes false.
  void set_name(std::string name);
  // Replaces the left-hand side (used when a collection commits a substitution); `lhs` is settled.
  void set_lhs(Expression lhs) noexcept { lhs_ = std::move(lhs); }
  // For passes that rewrite a constraint in place (its form, not its name).
  Expression& lhs_mut() noexcept { return lhs_; }
  void set_rhs(double rhs) noexcept { rhs_ = rhs; }
  void set_comparator(Comparator comparator) noexcept { comparator_ = comparator; }

  Constraint deep_clone(ArcEnv env) const;
  void substitute(const VarRef& var, const Expression& replacement);
  // Exact comparison of the left-hand side's value with rhs; NaN satisfies nothing.
  bool evaluate_sample_quick(std::span<const double> sample) const;

  // Left-hand sides with the same terms (Expression::same_terms), equal rhs, comparator and name.
  friend bool operator==(const Constraint& a, const Constraint& b);
  // Through variable names: lhs, rhs and comparator.
  bool equal_contents(const Constraint& other) const;

 private:
  friend class ConstraintCollection;

  // Moves the constant of the left-hand side to the right-hand side.
  void move_constant() noexcept;

  Expression lhs_;
  double rhs_;
  Comparator comparator_;
  std::string name_;
  bool auto_name_;
};

}  // namespace tessaro_core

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
  // What construction does with the constant of the left-hand side: Move puts it on the right
  // (rhs - c); Kept leaves a constant other than zero where it is, as a reader rebuilding a stored
  // row must (rhs - c can round: 0.1 x + 0.2 y + 0.2 <= 0.5 holds at x = y = 1, 0.1 x + 0.2 y <=
  // 0.3 does not), and moves a zero one as Move does.
  enum class Constant : std::uint8_t { Move, Kept };

  // Moves the constant of `lhs` to the right-hand side; without a name, generates "c{n}". The
  // left-hand side is settled (Expression::settle) as it is taken.
  Constraint(Expression lhs, double rhs, Comparator comparator, std::optional<std::string> name = std::nullopt,
             Constant constant = Constant::Move);
  // Without a name, drawing counter values until `taken("c{n}")` is false: a reader filing
  // constraints under their names keeps an unnamed one off the names it files the others under.
  Constraint(Expression lhs, double rhs, Comparator comparator, const std::function<bool(std::string_view)>& taken,
             Constant constant = Constant::Move);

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

  // Moves the constant of the left-hand side to the right-hand side (under `constant`).
  void move_constant(Constant constant) noexcept;

  Expression lhs_;
  double rhs_;
  Comparator comparator_;
  std::string name_;
  bool auto_name_;
};

}  // namespace tessaro_core

/*
 * Builds constraints from an expression, a comparator and a number, checks and generates their
 * names, and tests them against samples. Both constructors first settle the expression, then let
 * move_constant shift its constant to the right-hand side, and fix the name last. Generated names
 * draw on one process-wide atomic counter, so constraints built on several threads get different
 * numbers.
 */
#include "core/constraint.hpp"

#include "error/error.hpp"
#include "types/excerpt.hpp"
#include "types/unicode.hpp"

namespace tessaro_core {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

std::atomic<std::uint64_t> CONSTRAINT_COUNTER{0};

namespace {

// Only the text is lower-cased, so the prefix must be given in lower case: "INFx" matches "inf",
// but nothing matches "INF".
bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) noexcept {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

void validate_constraint_name(std::optional<std::string_view> name) {
  if (!name) return;
  if (name->empty()) throw TessaroError(ErrorKind::ConstraintNameInvalid, "constraint names cannot be empty strings");
  // Receives the byte length of the first character, so a rejected multi-byte character is quoted
  // whole in the message.
  std::size_t length = 0;
  const char32_t first = tessaro_types::first_code_point(*name, length);
  if (!tessaro_types::is_alphabetic(first)) {
    throw TessaroError(ErrorKind::ConstraintNameInvalid,
                       "constraint names must start with an alphabetical character, is " +
                           std::string(name->substr(0, length)));
  }
  // Full Unicode lower-casing maps no character other than the ASCII letters onto "inf" or
  // "nan", so an ASCII test of the first three bytes decides it.
  if (starts_with_ascii_ci(*name, "inf") || starts_with_ascii_ci(*name, "nan")) {
    throw TessaroError(ErrorKind::ConstraintNameInvalid,
                       "constraint names cannot start with one of 'inf, nan', is " + tessaro_types::excerpt(*name));
  }
}

// The flag auto_name_ is read from the optional before the name is moved out of it. The name is
// checked before any other work, and a given name draws no number from the counter.
Constraint::Constraint(Expression lhs, double rhs, Comparator comparator, std::optional<std::string> name,
                       Constant constant)
    : lhs_(std::move(lhs)), rhs_(rhs), comparator_(comparator), auto_name_(!name.has_value()) {
  validate_constraint_name(name);
  lhs_.settle();
  move_constant(constant);
  name_ = name ? std::move(*name) : "c" + std::to_string(CONSTRAINT_COUNTER.fetch_add(1));
}

Constraint::Constraint(Expression lhs, double rhs, Comparator comparator,
                       const std::function<bool(std::string_view)>& taken, Constant constant)
    : lhs_(std::move(lhs)), rhs_(rhs), comparator_(comparator), auto_name_(true) {
  lhs_.settle();
  move_constant(constant);
  // With the counter at 0 and "c0" and "c1" taken, the name becomes "c2". Numbers drawn for taken
  // names are not given back, and the loop ends only once the callback returns false.
  do {
    name_ = "c" + std::to_string(CONSTRAINT_COUNTER.fetch_add(1));
  } while (taken(name_));
}

void Constraint::move_constant(Constant constant) noexcept {
  const double c = lhs_.offset();
  if (constant == Constant::Kept && !(c == 0.0)) return;
  // An offset of 2 with rhs 5 becomes offset 0 and rhs 3. For an infinite or NaN constant, c - c
  // is NaN, so the offset does not turn into a clean zero.
  lhs_.set_offset(c - c);
  rhs_ = rhs_ - c;
}

void Constraint::set_name(std::string name) {
  validate_constraint_name(name);
  name_ = std::move(name);
  auto_name_ = false;
}

Constraint Constraint::deep_clone(ArcEnv env) const {
  Constraint copy = *this;
  copy.lhs_ = lhs_.deep_clone(std::move(env));
  return copy;
}

// The constant is not moved again here, so rhs_ stays as it was.
void Constraint::substitute(const VarRef& var, const Expression& replacement) {
  lhs_ = lhs_.substitute(var, replacement);
}

bool Constraint::evaluate_sample_quick(std::span<const double> sample) const {
  const double v = lhs_.evaluate_sample_quick(sample);
  switch (comparator_) {
    case Comparator::Eq: return v == rhs_;
    case Comparator::Le: return v <= rhs_;
    case Comparator::Ge: return v >= rhs_;
  }
  return false;
}

// Names count here, so two constraints built alike without names differ by their generated
// numbers; equal_contents leaves the name out. Neither compares auto_name_.
bool operator==(const Constraint& a, const Constraint& b) {
  return a.lhs_.same_terms(b.lhs_) && a.rhs_ == b.rhs_ && a.comparator_ == b.comparator_ && a.name_ == b.name_;
}

bool Constraint::equal_contents(const Constraint& other) const {
  return lhs_.equal_contents(other.lhs_) && rhs_ == other.rhs_ && comparator_ == other.comparator_;
}

}  // namespace tessaro_core

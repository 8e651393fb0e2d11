/*
 * Keeps constraints in an insertion-ordered map under unique keys and answers questions about all
 * of them at once. Adding files a constraint under its key and renames it to match, while file and
 * set_constraint store it as given. Substitution runs in two halves: the new left-hand sides are
 * all computed first, then put in by functions that cannot throw, so an error in the first half
 * leaves the collection unchanged. The two halves match up by position alone, so no entry may be
 * added or removed between them.
 */
#include "core/constraint_collection.hpp"

#include "core/ops/substitution.hpp"

#include "error/error.hpp"
#include "error/fault.hpp"
#include "types/excerpt.hpp"
#include "util/undo.hpp"

namespace tessaro_core {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

namespace {

TessaroError no_constraint(std::string_view key) {
  return TessaroError(ErrorKind::NoConstraintForKey, tessaro_types::excerpt(key));
}

}  // namespace

// An auto-named "c7" added to a collection of two is filed as "c2": its counter name gives way to
// one numbered by the collection's size. A name passed in wins over both the constraint's own name
// and this numbering.
std::string ConstraintCollection::add_constraint(Constraint constraint, std::optional<std::string> name) {
  std::string key = name                  ? std::move(*name)
                    : constraint.auto_name_ ? "c" + std::to_string(data_.size())
                                            : constraint.name_;
  // The key is hashed once: filed first, and taken out again (the last entry) when it is no
  // valid name.
  constraint.name_ = key;
  // From here the name counts as chosen, so adding this constraint to another collection later
  // keeps it instead of numbering it again.
  constraint.auto_name_ = false;
  const auto [it, fresh] = data_.try_emplace(key, std::move(constraint));
  // This test comes before the undo is set up; otherwise a duplicate key would erase the entry
  // that already holds it.
  if (!fresh) throw TessaroError(ErrorKind::DuplicateConstraintName, tessaro_types::excerpt(key));
  tessaro_util::Undo unfile([&] { data_.erase(it); });
  validate_constraint_name(key);
  // Cancels the erase once the key has passed the check; until then, leaving the function by an
  // exception takes the new entry out.
  unfile.keep();
  return key;
}

// Each key is passed on as an explicit name, so auto-numbering plays no part: prefix "a_" and key
// "c0" give "a_c0". The keys come back in the order of `other`, and its constraints are moved out
// rather than copied.
std::vector<std::string> ConstraintCollection::add_collection(ConstraintCollection other,
                                                              std::optional<std::string> prefix) {
  std::vector<std::string> keys;
  keys.reserve(other.size());
  for (auto& [key, constraint] : other.data_) {
    std::string name = prefix ? *prefix + key : key;
    keys.push_back(add_constraint(std::move(constraint), std::move(name)));
  }
  return keys;
}

// The constraint's own name is left alone, so it can differ from the key it is filed under.
void ConstraintCollection::file(std::string key, Constraint constraint) {
  auto it = data_.find(key);
  if (it == data_.end()) {
    data_.try_emplace(std::move(key), std::move(constraint));
  } else {
    it->second = std::move(constraint);
  }
}

// As in file, the name inside the new constraint is not brought into line with the key; the entry
// keeps its position.
void ConstraintCollection::set_constraint(std::string_view key, Constraint constraint) {
  auto it = data_.find(key);
  if (it == data_.end()) throw no_constraint(key);
  it->second = std::move(constraint);
}

void ConstraintCollection::remove_constraint(std::string_view key) {
  auto it = data_.find(key);
  if (it == data_.end()) throw no_constraint(key);
  data_.erase(it);
}

const Constraint& ConstraintCollection::get(std::string_view key) const {
  auto it = data_.find(key);
  if (it == data_.end()) throw no_constraint(key);
  return it->second;
}

const Constraint& ConstraintCollection::operator[](std::string_view key) const {
  auto it = data_.find(key);
  TESSARO_CHECK(it != data_.end(), "no constraint for a key that must be present");
  return it->second;
}

// The pointers lead into the stored constraints, so they must not be used after the collection is
// changed or destroyed.
std::vector<const Expression*> ConstraintCollection::left_sides() const {
  std::vector<const Expression*> out;
  out.reserve(data_.size());
  for (const auto& entry : data_) out.push_back(&entry.second.lhs());
  return out;
}

std::vector<VarRef> ConstraintCollection::vars() const { return distinct_vars(left_sides()); }

std::vector<Comparator> ConstraintCollection::ctypes() const {
  std::vector<Comparator> out;
  for (const auto& entry : data_) {
    const Comparator c = entry.second.comparator();
    // A linear search is enough, since the list holds only distinct comparators and so stays very
    // short.
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  }
  return out;
}

std::vector<Vtype> ConstraintCollection::vtypes() const { return distinct_vtypes(left_sides()); }

// Results carry the key of the entry, not the constraint's own name, which can differ after file
// or set_constraint.
std::vector<std::pair<std::string, bool>> ConstraintCollection::evaluate_sample_quick(
    std::span<const double> sample) const {
  std::vector<std::pair<std::string, bool>> out;
  out.reserve(data_.size());
  for (const auto& [key, constraint] : data_) out.emplace_back(key, constraint.evaluate_sample_quick(sample));
  return out;
}

ConstraintCollection ConstraintCollection::deep_clone(ArcEnv env) const {
  ConstraintCollection copy;
  copy.data_.reserve(data_.size());
  for (const auto& [key, constraint] : data_) copy.data_.try_emplace(key, constraint.deep_clone(env));
  return copy;
}

std::vector<Expression> ConstraintCollection::substituted_left_sides(
    std::span<const std::pair<VarRef, Expression>> pairs) const {
  std::vector<Expression> out;
  out.reserve(data_.size());
  for (const auto& entry : data_) out.push_back(entry.second.lhs().substitute_at_once(pairs));
  return out;
}

// Entry i takes expression i, and the loop stops at the shorter of the two lists, so a short list
// leaves the last constraints as they are.
void ConstraintCollection::replace_left_sides(std::vector<Expression> left_sides) noexcept {
  std::size_t i = 0;
  for (auto it = data_.begin(); it != data_.end() && i < left_sides.size(); ++it) {
    it->second.set_lhs(std::move(left_sides[i++]));
  }
}

void ConstraintCollection::replace_left_sides(std::vector<std::optional<Expression>> left_sides) noexcept {
  std::size_t i = 0;
  // The index advances with the iterator even when a value is absent; otherwise later expressions
  // would land on the wrong constraints.
  for (auto it = data_.begin(); it != data_.end() && i < left_sides.size(); ++it, ++i) {
    if (left_sides[i]) it->second.set_lhs(std::move(*left_sides[i]));
  }
}

void ConstraintCollection::substitute_many(std::span<const std::pair<VarRef, Expression>> pairs) {
  // The environment is taken from the first pair, so an empty list has to return before that.
  if (pairs.empty()) return;
  replace_left_sides(substituted_left_sides(ops::ManySubstitution(pairs.front().first.env(), pairs, false)));
}

std::vector<std::optional<Expression>> ConstraintCollection::substituted_left_sides(
    const ops::ManySubstitution& substitution) const {
  std::vector<std::optional<Expression>> out;
  out.reserve(data_.size());
  for (const auto& entry : data_) {
    const Expression& lhs = entry.second.lhs();
    // Untouched left-hand sides are marked absent rather than copied, which spares rebuilding
    // constraints the substitution does not reach.
    out.push_back(substitution.touches(lhs) ? std::optional(substitution.apply(lhs)) : std::nullopt);
  }
  return out;
}

void ConstraintCollection::substitute(const VarRef& var, const Expression& replacement) {
  const std::pair<VarRef, Expression> pair{var, replacement};
  replace_left_sides(substituted_left_sides(std::span(&pair, 1)));
}

// Keys are unique, so equal sizes and every key of one found in the other prove the key sets equal
// without a second pass.
bool operator==(const ConstraintCollection& a, const ConstraintCollection& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, constraint] : a.data_) {
    auto it = b.data_.find(key);
    if (it == b.data_.end() || !(constraint == it->second)) return false;
  }
  return true;
}

// Keys must still agree here; only the names stored inside the constraints are left out of the
// comparison.
bool ConstraintCollection::equal_contents(const ConstraintCollection& other) const {
  if (size() != other.size()) return false;
  for (const auto& [key, constraint] : data_) {
    auto it = other.data_.find(key);
    if (it == other.data_.end() || !constraint.equal_contents(it->second)) return false;
  }
  return true;
}

}  // namespace tessaro_core

// Substitution of many variables in one sweep: every term of an expression is walked once, each
// replaced factor is expanded into the monomials of its replacement and each product is reduced
// under the product rules of the variable types. Every pair is applied at once to the expression as
// it was: a replacement is taken as it is, so a replaced variable that a replacement holds is not
// replaced again (x := y, y := x swaps them; x := x + 1 is the shift), and the result is the
// expression with every replaced variable given its replacement's value.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/var_ref.hpp"

namespace tessaro_core::ops {

class ManySubstitution {
 public:
  // Checks the pairs in order: each variable and each replacement on `env`
  // (DifferentEnvironments), each variable living (VariableNotExisting); a variable named twice is
  // VariableNotExisting, or with `skip_repeats` its later pairs change nothing. With `partners`, a
  // replaced Binary whose inverted partner lives in `env` and has no pair of its own takes it
  // along: the partner is replaced by 1 - the replacement (the two values stay complements).
  ManySubstitution(ArcEnv env, std::span<const std::pair<VarRef, Expression>> pairs, bool skip_repeats,
                   bool partners = false);

  const ArcEnv& env() const noexcept { return env_; }
  // The replaced variables that no replacement holds (a term of it), each
  // once, in pair order, a partner taken along after the pairs; a Binary and its replaced inverted
  // partner stay or go together, as a partner without its binary has no value.
  const std::vector<VarId>& leaving() const noexcept { return leaving_; }

  // Whether a stored entry of `e`, zero ones included, holds a replaced variable.
  bool touches(const Expression& e) const;
  // `e` with every replaced variable substituted (no zero-coefficient terms copied);
  // DifferentEnvironments unless `e` is on the environment of the pairs, VariableNotExisting for a
  // removed variable in a product.
  Expression apply(const Expression& e) const;

 private:
  struct Monomial {
    std::uint32_t first;  // its ids in ids_
    std::uint32_t count;
    double coef;
  };
  struct Range {
    std::uint32_t first;  // its monomials in monomials_
    std::uint32_t count;
  };

  // The replacement index of `id`, or -1.
  std::int64_t replacement_of(VarId id) const noexcept {
    if (id < dense_.size()) return static_cast<std::int64_t>(dense_[id]) - 1;
    if (sparse_.empty()) return -1;
    auto it = sparse_.find(id);
    return it == sparse_.end() ? -1 : static_cast<std::int64_t>(it->second) - 1;
  }

  // Adds the replacement of `id` (its monomials from `add_monomials`), or returns false when `id`
  // has one already.
  template <class AddMonomials>
  bool add_replacement(VarId id, bool dense, AddMonomials&& add_monomials);
  // Each replaced Binary among the first `count` pairs whose partner has no pair of its own: the
  // partner's replacement 1 - r.
  void add_partner_replacements(std::size_t count, bool dense);
  // The replaced variables that leave: all but those the first `held_ids` replacement ids hold.
  void find_leaving(std::size_t held_ids, bool linked);

  ArcEnv env_;
  std::vector<VarId> replaced_;
  std::vector<VarId> leaving_;
  std::vector<Range> replacements_;
  std::vector<Monomial> monomials_;
  std::vector<VarId> ids_;
  // Replacement index + 1 by id (0: not replaced); ids far beyond the others in the sparse map.
  std::vector<std::uint32_t> dense_;
  std::unordered_map<VarId, std::uint32_t> sparse_;
};

}  // namespace tessaro_core::ops

// Substitution of many variables in one sweep: every term of an expression is walked once, each
// replaced factor is expanded into the monomials of its replacement and each product is reduced
// under the product rules of the variable types. Because no replacement holds a replaced variable,
// the result is that of substituting the pairs one after the other, up to the order in which
// contributions to one coefficient are summed. Two cases differ in form, not in value when each
// replacement keeps its variable's range: one after the other, a replacement that holds the
// inverted partner of a replaced variable meets it under the partner rule (x ~x = 0), and an
// inverted binary twice in a term of three or more factors, which the product rules leave as it
// is, may be merged on the way (~x ~x = ~x).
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
  // Checks the pairs in order, as substituting them one after the other would: each variable and
  // each replacement on `env` (DifferentEnvironments), each variable living (VariableNotExisting);
  // a variable named twice is VariableNotExisting (the first pair removed it), or with
  // `skip_repeats` its later pairs change nothing. A replacement holding a replaced variable is a
  // caller's error: an internal fault.
  ManySubstitution(ArcEnv env, std::span<const std::pair<VarRef, Expression>> pairs, bool skip_repeats);

  const ArcEnv& env() const noexcept { return env_; }
  // The replaced variables, each once, in pair order.
  const std::vector<VarId>& replaced() const noexcept { return replaced_; }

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

  ArcEnv env_;
  std::vector<VarId> replaced_;
  std::vector<Range> replacements_;
  std::vector<Monomial> monomials_;
  std::vector<VarId> ids_;
  // Replacement index + 1 by id (0: not replaced); ids far beyond the others in the sparse map.
  std::vector<std::uint32_t> dense_;
  std::unordered_map<VarId, std::uint32_t> sparse_;
};

}  // namespace tessaro_core::ops

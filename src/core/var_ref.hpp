// VarRef: the handle through which a variable is used, (environment handle, variable id).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/environment.hpp"

namespace tessaro_core {

// Every operation that reads the variable looks it up again and throws VariableNotExisting
// (payload: the id in decimal) when it was removed; equality never checks.
class VarRef {
 public:
  VarRef(ArcEnv env, VarId id) noexcept : env_(std::move(env)), id_(id) {}

  const ArcEnv& env() const noexcept { return env_; }
  VarId id() const noexcept { return id_; }
  EnvId env_id() const noexcept { return env_.id(); }

  // VariableNotExisting when removed; without the lock while the environment has no gaps. Inline,
  // with the small product's steps: together 24 instructions per term of quicksum of products, 37
  // of `+=`.
  void check_living() const {
    if (!env_.summary().holds(id_)) [[unlikely]] check_living_locked();
  }
  std::string name() const;
  Vtype vtype() const;
  Bounds bounds() const;
  // The partner's handle when the variable has one.
  std::optional<VarRef> inverted() const;
  // A copy of the whole record.
  Variable to_variable() const;
  // Whether `value` lies within the bounds (both ends included; the type is not consulted).
  bool evaluate(double value) const;
  // SipHash-1-3 (keys 0, 0) of the name's bytes followed by the byte 0xff.
  std::uint64_t hash() const;

  // Same id, and this handle's environment has equal contents with the other's.
  friend bool operator==(const VarRef& a, const VarRef& b);

  // The inverted partner of a Binary variable (created on first use), or the Binary variable of
  // an InvertedBinary one; UnsupportedOperation "not" for the other types.
  VarRef operator~() const;

 private:
  // `check_living` under the environment's lock.
  void check_living_locked() const;

  ArcEnv env_;
  VarId id_;
};

// The hash of a variable name as handles compute it.
std::uint64_t hash_var_name(std::string_view name) noexcept;

}  // namespace tessaro_core

// The variables that the terms of a model use, as the LP and MPS writers find them.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/environment.hpp"
#include "core/table_hash.hpp"
#include "core/var_ref.hpp"

namespace tessaro_translate {

// Each variable is found through its handle (environment, id) and numbered once by its name, in
// the order met: a variable of the model's environment through a table indexed by id, so that a
// term costs one array read; one of another environment by its name, so that it is the model's
// variable of that name when there is one. Variables that share a name share a number.
class TermVariables {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  // Reads the model's environment for as long as it lives.
  explicit TermVariables(const tessaro_core::ArcEnv& model_env);

  // VariableNotExisting (the id) for a variable that was removed.
  std::uint32_t number(const tessaro_core::ArcEnv& env, tessaro_core::VarId id) {
    if (env.id() == env_->id() && id < slots_.size() && slots_[id] != kNone) return slots_[id];
    return find(env, id);
  }
  std::uint32_t number(const tessaro_core::VarRef& var) { return number(var.env(), var.id()); }

  std::string_view name(std::uint32_t number) const noexcept { return names_[number]; }
  // The variable of the model's environment with the name, or nullptr for a name only another
  // environment holds.
  const tessaro_core::Variable* model_variable(std::uint32_t number) const noexcept { return model_vars_[number]; }
  std::size_t size() const noexcept { return names_.size(); }
  const tessaro_core::Environment& model_env() const noexcept { return *env_; }

 private:
  std::uint32_t find(const tessaro_core::ArcEnv& env, tessaro_core::VarId id);
  std::uint32_t model_number(tessaro_core::VarId id, const tessaro_core::Variable& variable);
  std::uint32_t add(std::string_view name, const tessaro_core::Variable* model_variable);

  tessaro_core::ReadGuard<tessaro_core::Environment> env_;
  bool distinct_names_;
  std::vector<std::uint32_t> slots_;  // by id of the model's environment
  std::vector<std::string_view> names_;
  std::vector<const tessaro_core::Variable*> model_vars_;
  // The names that only other environments hold (their keys back `names_`).
  std::unordered_map<std::string, std::uint32_t, tessaro_core::StringHash, std::equal_to<>> foreign_;
};

}  // namespace tessaro_translate

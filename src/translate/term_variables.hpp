// The variables that the terms of a model use, as the LP and MPS writers find them.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/model.hpp"
#include "core/seen_ids.hpp"
#include "core/table_hash.hpp"
#include "core/var_ref.hpp"

namespace tessaro_translate {

// A name of up to 15 bytes held in 16 bytes, so that a table of them is read one slot a name.
struct ShortName {
  static constexpr std::uint8_t kMost = 15;
  std::uint8_t size = kMost + 1;  // more than kMost: no name held
  char text[kMost];

  bool held() const noexcept { return size <= kMost; }
  std::string_view view() const noexcept { return {text, size}; }
  // Holds `name` when it is short enough, and says whether it does.
  bool hold(std::string_view name) noexcept {
    if (name.size() > kMost) return false;
    std::memcpy(text, name.data(), name.size());
    size = static_cast<std::uint8_t>(name.size());
    return true;
  }
};

// Names read by number from a table of short-name slots: a longer name lies in a buffer of its
// own, and its slot holds where. A writer that reads a name for every term reads one slot rather
// than records spread over the memory.
class PackedNames {
 public:
  std::uint32_t add(std::string_view name) {
    ShortName& slot = slots_.emplace_back();
    if (!slot.hold(name)) {
      const std::size_t at = long_names_.size();
      std::memcpy(slot.text, &at, sizeof at);
      const std::size_t size = name.size();
      long_names_.append(reinterpret_cast<const char*>(&size), sizeof size);
      long_names_ += name;
    }
    chars_ += name.size();
    return static_cast<std::uint32_t>(slots_.size() - 1);
  }
  // Valid until the next name is added.
  std::string_view operator[](std::uint32_t number) const noexcept {
    const ShortName& slot = slots_[number];
    if (slot.held()) return slot.view();
    std::size_t at = 0;
    std::size_t size = 0;
    std::memcpy(&at, slot.text, sizeof at);
    std::memcpy(&size, long_names_.data() + at, sizeof size);
    return {long_names_.data() + at + sizeof size, size};
  }
  std::size_t size() const noexcept { return slots_.size(); }
  // The bytes of all the names together.
  std::size_t chars() const noexcept { return chars_; }
  void reserve(std::size_t count) { slots_.reserve(count); }

 private:
  std::vector<ShortName> slots_;
  std::string long_names_;  // each long name: its size (8 bytes), then its bytes
  std::size_t chars_ = 0;
};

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
  // name(number(env, id)), read in one step at the place of the id once a short name has its
  // number.
  std::string_view name_of(const tessaro_core::ArcEnv& env, tessaro_core::VarId id) {
    if (env.id() == env_->id() && id < short_names_.size() && short_names_[id].held()) return short_names_[id].view();
    return name(number(env, id));
  }
  std::uint32_t number(const tessaro_core::VarRef& var) { return number(var.env(), var.id()); }
  // Whether the variable of the model's environment has its number already.
  bool numbered(const tessaro_core::ArcEnv& env, tessaro_core::VarId id) const noexcept {
    return env.id() == env_->id() && id < slots_.size() && slots_[id] != kNone;
  }

  // The variables of the expressions, each once (by environment and id) in the order met, inverted
  // binaries left out, as Model::vars gives them; one bitmap over the ids of the model's
  // environment serves all the expressions. VariableNotExisting for a removed variable.
  std::vector<tessaro_core::VarRef> used(std::span<const tessaro_core::Expression* const> expressions);
  // Those of the objective and the left-hand sides (Model::vars), or of the left-hand sides.
  std::vector<tessaro_core::VarRef> used_by_model(const tessaro_core::Model& model);
  std::vector<tessaro_core::VarRef> used_by_constraints(const tessaro_core::Model& model) {
    return used(model.constraints().left_sides());
  }
  // What used_by_model(model) gives, from `constraint_vars` (what used_by_constraints(model) gave):
  // those of the objective, then the others of `constraint_vars`, without a second walk over the
  // left-hand sides.
  std::vector<tessaro_core::VarRef> used_by_model(const tessaro_core::Model& model,
                                                  std::span<const tessaro_core::VarRef> constraint_vars);

  // Valid until the next number is given out.
  std::string_view name(std::uint32_t number) const noexcept { return names_[number]; }
  // The variable of the model's environment with the name, or nullptr for a name only another
  // environment holds.
  const tessaro_core::Variable* model_variable(std::uint32_t number) const noexcept { return model_vars_[number]; }
  std::size_t size() const noexcept { return model_vars_.size(); }
  // The bytes of the numbered names together.
  std::size_t name_chars() const noexcept { return names_.chars(); }
  // The record of the handle's variable: from the table when a term has shown it, else looked up
  // (VariableNotExisting for a removed one); that of another environment is a copy kept here.
  const tessaro_core::Variable& variable(const tessaro_core::VarRef& var);
  const tessaro_core::Environment& model_env() const noexcept { return *env_; }

 private:
  std::uint32_t find(const tessaro_core::ArcEnv& env, tessaro_core::VarId id);
  std::uint32_t model_number(tessaro_core::VarId id, const tessaro_core::Variable& variable);
  std::uint32_t add(std::string_view name, const tessaro_core::Variable* model_variable);

  void add_used(const tessaro_core::Expression& expression, const tessaro_core::Environment& env,
                std::vector<tessaro_core::VarRef>& out);
  // Whether `used` meets the variable for the first time; inline, as it runs for every term.
  bool first_use(const tessaro_core::ArcEnv& env, tessaro_core::VarId id) {
    if (env.id() == env_->id()) [[likely]] return used_ids_.first(id);
    return used_foreign_.emplace(env.id(), id).second;
  }
  // The record of a variable of the model's environment from the table, or nullptr.
  const tessaro_core::Variable* known(tessaro_core::VarId id) const noexcept;

  tessaro_util::ReadGuard<tessaro_core::Environment> env_;
  bool distinct_names_;
  std::vector<std::uint32_t> slots_;  // by id of the model's environment
  // The name of a variable of the model's environment that has its number, when it is short.
  std::vector<ShortName> short_names_;  // by id of the model's environment
  PackedNames names_;
  std::vector<const tessaro_core::Variable*> model_vars_;
  // The names that only other environments hold.
  std::unordered_map<std::string, std::uint32_t, tessaro_core::StringHash, std::equal_to<>> foreign_;
  std::deque<tessaro_core::Variable> foreign_records_;
  // The variables `used` has met: of the model's environment (a bitmap below next_id), of others.
  tessaro_core::SeenIds used_ids_;
  std::set<std::pair<tessaro_core::EnvId, tessaro_core::VarId>> used_foreign_;
};

}  // namespace tessaro_translate

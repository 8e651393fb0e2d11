#include "translate/term_variables.hpp"

namespace tessaro_translate {

using tessaro_core::ArcEnv;
using tessaro_core::Variable;
using tessaro_core::VarId;

TermVariables::TermVariables(const ArcEnv& model_env)
    : env_(model_env.read()),
      distinct_names_(env_->num_names() == env_->num_variables()),
      slots_(env_->next_id(), kNone) {}

std::uint32_t TermVariables::find(const ArcEnv& env, VarId id) {
  if (env.id() == env_->id()) return model_number(id, env_->get(id));
  std::string name;
  {
    const auto other = env.read();
    name = other->get(id).name.str();
  }
  if (const auto held = env_->find_name(name)) return model_number(*held, (*env_)[*held]);
  const auto known = foreign_.find(name);
  if (known != foreign_.end()) return known->second;
  const auto [at, added] = foreign_.emplace(std::move(name), static_cast<std::uint32_t>(names_.size()));
  return add(at->first, nullptr);
}

// Of variables that share a name, the one the name index keeps holds the number.
std::uint32_t TermVariables::model_number(VarId id, const Variable& variable) {
  if (id >= slots_.size()) slots_.resize(std::size_t{id} + 1, kNone);
  if (slots_[id] != kNone) return slots_[id];
  if (!distinct_names_) {
    const VarId first = *env_->find_name(variable.name.view());
    if (first != id) return slots_[id] = model_number(first, (*env_)[first]);
  }
  return slots_[id] = add(variable.name.view(), &variable);
}

std::uint32_t TermVariables::add(std::string_view name, const Variable* model_variable) {
  names_.push_back(name);
  model_vars_.push_back(model_variable);
  return static_cast<std::uint32_t>(names_.size() - 1);
}

}  // namespace tessaro_translate

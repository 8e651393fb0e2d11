/*
 * Numbers variables by name and collects the variables that expressions use, two jobs that share
 * the read guard on the model's environment and the table of its records. A lookup that misses the
 * inline tables goes to find, which settles the name and has add append an entry for a new one.
 * Collecting walks the expressions in the given order and keeps marks of the ids met, which used
 * clears at its start.
 */
#include "translate/term_variables.hpp"

#include <cstring>

#include "error/error.hpp"

namespace tessaro_translate {

using tessaro_core::ArcEnv;
using tessaro_core::Expression;
using tessaro_core::VarRef;
using tessaro_core::Variable;
using tessaro_core::VarId;

// env_ must stay declared first, as the other members are initialised from it. Equal counts of
// names and variables mean that no two variables share a name.
TermVariables::TermVariables(const ArcEnv& model_env)
    : env_(model_env.read()),
      distinct_names_(env_->num_names() == env_->num_variables()),
      slots_(env_->next_id(), kNone),
      short_names_(env_->next_id()) {}

std::uint32_t TermVariables::find(const ArcEnv& env, VarId id) {
  if (env.id() == env_->id()) return model_number(id, env_->get(id));
  std::string name;
  {
    const auto other = env.read();
    // The name is copied, as the other environment's guard ends with this block.
    name = other->get(id).name.str();
  }
  if (const auto held = env_->find_name(name)) return model_number(*held, (*env_)[*held]);
  const auto known = foreign_.find(name);
  if (known != foreign_.end()) return known->second;
  const std::uint32_t number = add(name, nullptr);
  foreign_.emplace(std::move(name), number);
  return number;
}

// Of variables that share a name, the one the name index keeps holds the number.
std::uint32_t TermVariables::model_number(VarId id, const Variable& variable) {
  if (id >= slots_.size()) {
    slots_.resize(std::size_t{id} + 1, kNone);
    short_names_.resize(std::size_t{id} + 1);
  }
  if (slots_[id] != kNone) return slots_[id];
  const std::string_view name = variable.name.view();
  std::uint32_t number = kNone;
  if (!distinct_names_) {
    const VarId first = *env_->find_name(name);
    // If ids 2 and 5 share a name and the index keeps 2, asking for 5 numbers 2 first and then
    // copies that number to slot 5. The recursion stops there, as the index leads 2 to itself.
    if (first != id) number = model_number(first, (*env_)[first]);
  }
  slots_[id] = number == kNone ? add(name, &variable) : number;
  short_names_[id].hold(name);
  return slots_[id];
}

const Variable& TermVariables::variable(const VarRef& var) {
  // Growing a deque at its end leaves references to the earlier copies valid.
  if (var.env_id() != env_->id()) return foreign_records_.emplace_back(var.to_variable());
  const Variable* record = known(var.id());
  return record != nullptr ? *record : env_->get(var.id());
}

// Of variables that share a name, the table holds the first only.
const Variable* TermVariables::known(VarId id) const noexcept {
  if (!distinct_names_ || id >= slots_.size() || slots_[id] == kNone) return nullptr;
  return model_vars_[slots_[id]];
}

std::uint32_t TermVariables::add(std::string_view name, const Variable* model_variable) {
  // Both tables grow together, so one number indexes the record and the name.
  model_vars_.push_back(model_variable);
  return names_.add(name);
}

std::vector<VarRef> TermVariables::used(std::span<const Expression* const> expressions) {
  used_ids_ = tessaro_core::SeenIds(env_->next_id());
  used_foreign_.clear();
  std::vector<VarRef> out;
  for (const Expression* expression : expressions) {
    if (expression->env().id() == env_->id()) {
      add_used(*expression, *env_, out);
    } else {
      add_used(*expression, *expression->env().read(), out);
    }
  }
  return out;
}

std::vector<VarRef> TermVariables::used_by_model(const tessaro_core::Model& model) {
  std::vector<const Expression*> expressions = model.constraints().left_sides();
  expressions.insert(expressions.begin(), &model.objective());
  return used(expressions);
}

std::vector<VarRef> TermVariables::used_by_model(const tessaro_core::Model& model,
                                                std::span<const VarRef> constraint_vars) {
  const Expression* const objective = &model.objective();
  std::vector<VarRef> out = used(std::span(&objective, 1));
  for (const VarRef& var : constraint_vars) {
    // The marks left by the objective's walk still stand: with x, y there and y, z in the
    // constraints, only z is added.
    if (first_use(var.env(), var.id())) out.push_back(var);
  }
  return out;
}

void TermVariables::add_used(const Expression& expression, const tessaro_core::Environment& env,
                             std::vector<VarRef>& out) {
  expression.for_each_candidate([&](VarId id) {
    // Marking comes before the lookup, so a repeated id costs no second one, inverted binaries
    // included.
    if (!first_use(expression.env(), id)) return;
    const Variable* variable = &env == &*env_ ? known(id) : nullptr;
    if (variable == nullptr) variable = env.find(id);
    if (variable == nullptr) {
      throw tessaro_error::TessaroError(tessaro_error::ErrorKind::VariableNotExisting, std::to_string(id));
    }
    if (variable->vtype != tessaro_types::Vtype::InvertedBinary) out.emplace_back(expression.env(), id);
  });
}

}  // namespace tessaro_translate

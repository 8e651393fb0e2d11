/*
 * Builds an optimisation model over one shared environment, lists the variables and types it uses,
 * and rewrites it by substitution. Those lists come through expressions(), which puts the
 * objective ahead of the constraints' left-hand sides. Both substitutions follow the same path:
 * compute the new expressions aside, move them in, then drop the replaced variables from the
 * environment. The removal has to come last, because until the move the old expressions still
 * refer to those variables.
 */
#include "core/model.hpp"

#include <algorithm>
#include <array>

#include "core/ctype.hpp"
#include "core/ops/arithmetic.hpp"
#include "core/ops/substitution.hpp"


namespace tessaro_core {

Model::Model() : Model(std::nullopt, Sense::Minimize) {}

Model::Model(std::optional<std::string> name, Sense sense) : Model(std::move(name), sense, ArcEnv()) {}

// The header declares objective_ before environment_, so objective_ is built from env before env
// is moved; with the declarations swapped it would be built from a moved-from value.
Model::Model(std::optional<std::string> name, Sense sense, ArcEnv env)
    : name_(name ? std::move(*name) : "unnamed"), objective_(env), environment_(std::move(env)), sense_(sense) {}

void Model::set_objective(Expression objective, std::optional<Sense> sense) {
  // Settled before any member is assigned, so if this throws, the model keeps both its old sense
  // and its old objective.
  objective.settle();
  if (sense) sense_ = *sense;
  objective_ = std::move(objective);
}

VarRef Model::add_var(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds) {
  return environment_.insert(name, vtype, bounds);
}

VarRef Model::add_var_with_fallback(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds,
                                    const std::optional<std::vector<std::uint64_t>>& numbers) {
  return environment_.insert_with_fallback(name, vtype, bounds, numbers);
}

VarRef Model::var(std::string_view name) const { return environment_.lookup(name); }

std::vector<const Expression*> Model::expressions() const {
  std::vector<const Expression*> out = constraints_.left_sides();
  out.insert(out.begin(), &objective_);
  return out;
}

std::vector<VarRef> Model::vars(Expression::Entries entries) const { return distinct_vars(expressions(), entries); }

std::vector<Vtype> Model::vtypes(Expression::Entries entries) const { return distinct_vtypes(expressions(), entries); }

Specs Model::specs() const {
  Specs specs;
  specs.sense = sense_;
  specs.vtype = tessaro_types::to_enumset(vtypes(Expression::Entries::NonZero));
  tessaro_types::CtypeSet ctypes;
  // Stays 0 for a model without constraints; left-hand sides of degrees 1, 3 and 2 give 3.
  std::size_t max_constraint_degree = 0;
  for (const auto& entry : constraints_) {
    const Constraint& c = entry.second;
    ctypes.insert(ctype_of(c.comparator()));
    max_constraint_degree = std::max(max_constraint_degree, c.lhs().degree());
  }
  specs.constraints = ctypes;
  specs.max_degree = objective_.degree();
  specs.max_constraint_degree = max_constraint_degree;
  specs.max_num_variables = vars(Expression::Entries::NonZero).size();
  return specs;
}

std::optional<VarRef> Model::inverted_partner(const VarRef& var) const {
  // An id has meaning only within its own environment, where the same number elsewhere may belong
  // to another variable.
  if (!var.env().same(environment_)) return std::nullopt;
  const auto env = environment_.read();
  const Variable* variable = env->find(var.id());
  if (variable == nullptr || !variable->inverted) return std::nullopt;
  if (variable->vtype != Vtype::Binary && variable->vtype != Vtype::InvertedBinary) return std::nullopt;
  const Vtype partner_vtype = variable->vtype == Vtype::Binary ? Vtype::InvertedBinary : Vtype::Binary;
  const Variable* partner = env->find(*variable->inverted);
  // The link must run both ways: if variable 4 names 7, then 7 must have the opposite type and
  // name 4 in return. An unset link compares unequal to an id, so it is turned down too.
  if (partner == nullptr || partner->vtype != partner_vtype || partner->inverted != var.id()) return std::nullopt;
  return VarRef(environment_, *variable->inverted);
}

void Model::substitute(const VarRef& var, const Expression& replacement) {
  // A binary or an inverted binary takes its partner along, which becomes 1 - the replacement in
  // the same sweep: the two stay complements whatever the replacement holds. The target's own
  // terms get the replacement as it is.
  std::vector<std::pair<VarRef, Expression>> pairs{{var, replacement}};
  const std::optional<VarRef> partner = inverted_partner(var);
  if (partner) pairs.emplace_back(*partner, 1.0 - replacement);
  // Everything is computed before anything changes, so a failure leaves the model as it was.
  Expression objective = objective_.substitute_at_once(pairs);
  std::vector<Expression> left_sides = constraints_.substituted_left_sides(pairs);
  // Every stored id of the replacement, inverted binaries included.
  const std::vector<bool> held = replacement.occurrences(false).ids;
  // An id past the end of the list counts as not held: with 3 flags, id 5 gives false without
  // reading out of range.
  const auto holds = [&](VarId id) { return id < held.size() && held[id]; };
  const bool keep = holds(var.id()) || (partner && holds(partner->id()));
  objective_ = std::move(objective);
  constraints_.replace_left_sides(std::move(left_sides));
  if (keep || !var.env().same(environment_)) return;
  if (partner) {
    const std::array<VarId, 2> gone{var.id(), partner->id()};
    environment_.remove_many(gone);
  } else {
    environment_.remove(var);
  }
}

void Model::substitute_many(std::span<const std::pair<VarRef, Expression>> pairs, bool keep_replaced,
                            Partners partners) {
  if (pairs.empty()) return;
  const ops::ManySubstitution substitution(environment_, pairs, keep_replaced, partners == Partners::TakenAlong);
  // Everything is computed before anything changes, so a failure leaves the model as it was.
  std::optional<Expression> objective;
  // An untouched objective leaves the optional empty and is not reassigned below. Settling the new
  // one here keeps that step ahead of the first change.
  if (substitution.touches(objective_)) {
    objective = substitution.apply(objective_);
    objective->settle();
  }
  std::vector<std::optional<Expression>> left_sides = constraints_.substituted_left_sides(substitution);
  if (objective) objective_ = std::move(*objective);
  constraints_.replace_left_sides(std::move(left_sides));
  if (!keep_replaced) environment_.remove_many(substitution.leaving());
}

Model Model::deep_clone() const {
  // Cloned once and handed to every part, so the copy's objective and constraints share a single
  // new environment.
  ArcEnv env = environment_.deep_clone();
  Model copy(name_, sense_, env);
  copy.objective_ = objective_.deep_clone(env);
  copy.constraints_ = constraints_.deep_clone(env);
  return copy;
}

bool operator==(const Model& a, const Model& b) {
  return a.name_ == b.name_ && a.environment_.id() == b.environment_.id() &&
         a.objective_.same_terms(b.objective_) && a.constraints_ == b.constraints_;
}

bool Model::equal_contents(const Model& other) const {
  // Each comparison is evaluated before the results are joined, so a mismatch in the names does
  // not skip the later ones.
  const bool names = name_ == other.name_;
  const bool envs = environment_.equal_contents(other.environment_);
  const bool objectives = objective_.equal_contents(other.objective_);
  const bool collections = constraints_.equal_contents(other.constraints_);
  const bool senses = sense_ == other.sense_;
  return names && envs && objectives && collections && senses;
}

}  // namespace tessaro_core

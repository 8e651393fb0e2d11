// Model: an objective to minimise or maximise, named constraints, and their environment.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/constraint_collection.hpp"
#include "core/expression.hpp"
#include "core/solution/solution.hpp"
#include "types/specs.hpp"

namespace tessaro_core {

using tessaro_types::Sense;
using tessaro_types::Specs;

class Model {
 public:
  // "unnamed", a new environment, an empty objective, no constraints, Minimize.
  Model();
  Model(std::optional<std::string> name, Sense sense);
  Model(std::optional<std::string> name, Sense sense, ArcEnv env);

  const std::string& name() const noexcept { return name_; }
  // No name rule applies: any text, the empty one included.
  void set_name(std::string name) noexcept { name_ = std::move(name); }
  const Expression& objective() const noexcept { return objective_; }
  Expression& objective() noexcept { return objective_; }
  const ConstraintCollection& constraints() const noexcept { return constraints_; }
  ConstraintCollection& constraints() noexcept { return constraints_; }
  const ArcEnv& environment() const noexcept { return environment_; }
  Sense sense() const noexcept { return sense_; }
  void set_sense(Sense sense) noexcept { sense_ = sense; }
  // Adds the terms the objective holds back (Expression::settle); reads need it done.
  void settle() { objective_.settle(); }
  bool settled() const noexcept { return objective_.settled(); }

  // The environment of `objective` is not compared with the model's; it is settled as it is taken.
  void set_objective(Expression objective, std::optional<Sense> sense = std::nullopt);
  VarRef add_var(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds);
  VarRef add_var_with_fallback(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds,
                               const std::optional<std::vector<std::uint64_t>>& numbers = std::nullopt);
  VarRef var(std::string_view name) const;

  // The variables of the objective, then of each left-hand side, each once, of every stored entry
  // or of those whose bias is not zero; inverted binaries left out. VariableNotExisting for a
  // removed variable still in use.
  std::vector<VarRef> vars(Expression::Entries entries = Expression::Entries::Stored) const;
  std::vector<Vtype> vtypes(Expression::Entries entries = Expression::Entries::Stored) const;
  std::size_t num_variables() const { return vars().size(); }
  // Every field filled from the content; the variables (their types and number) are those of the
  // entries whose bias is not zero, as the degrees count only those: a model reads as the same
  // model without its zero entries.
  Specs specs() const;
  bool satisfies(const Specs& required) const { return specs().satisfies(required); }

  // The constraints the sample violates, under their keys.
  ConstraintCollection violated_constraints(const solution::SampleView& sample) const;
  // A copy of `solution` with objective values, feasibility, constraint and bound results, and
  // this model's sense (the objective values are this model's, so only its sense says which of
  // them is best); the solution's `check_rows` first, then Evaluation "variable '{name}' is not
  // contained in sample" for the first of vars(NonZero) without a column. `check` says when they are
  // listed for that: Listed before the evaluation; Deferred only when the evaluation fails (where
  // an environment without gaps and partners lets the evaluation's own column search stand for
  // the check), which gives the same results and errors.
  // `match` says how each column meets its variable for the bound results: Position takes the
  // variables in order where the evaluation found the columns to follow them one each (comparing
  // names only where they do not), Lookup looks each column's name up; both give the same results
  // and errors.
  enum class VariableCheck : std::uint8_t { Listed, Deferred };
  solution::Solution evaluate_solution(const solution::Solution& solution,
                                       VariableCheck check = VariableCheck::Deferred,
                                       NameMatch match = NameMatch::Position) const;

  // `var` replaced by `replacement` in the model as it was, everywhere or nowhere: a Binary or an
  // InvertedBinary with its partner in the model's environment takes the partner along, which
  // becomes 1 - `replacement` in the same sweep (Expression::substitute_at_once), so the result is the
  // model with `var` given the replacement's value whatever the replacement holds. Afterwards
  // `var` (and the partner) leave the environment, unless the replacement holds either of them
  // (a stored entry), when both stay.
  void substitute(const VarRef& var, const Expression& replacement);
  // Every pair at once over the objective and the left-hand sides, each applied to the model as
  // it was (a replacement is taken as it is, not substituted again; ops::ManySubstitution), or
  // nothing changed when it throws. A replaced Binary whose inverted partner has no pair of its own
  // takes it along (replaced by 1 - its replacement). Afterwards the replaced variables leave the
  // environment, except those a replacement holds (a Binary and its partner together); with
  // `keep_replaced` all stay, as the environment was (a model still held elsewhere on it stays
  // whole), and a variable named again in a later pair is skipped. `partners` Listed says that the
  // pairs give every replaced Binary's inverted partner a pair of its own already (or replace no
  // Binary with a partner), which spares looking them up.
  enum class Partners : std::uint8_t { TakenAlong, Listed };
  void substitute_many(std::span<const std::pair<VarRef, Expression>> pairs, bool keep_replaced = false,
                       Partners partners = Partners::TakenAlong);
  // An independent copy on a copy of the environment.
  Model deep_clone() const;

  // Names, environment ids, the objectives' terms (Expression::same_terms, so not their offsets)
  // and the collections; not the sense.
  friend bool operator==(const Model& a, const Model& b);
  // Names, environments, objectives and collections in content, and the senses.
  bool equal_contents(const Model& other) const;

 private:
  std::vector<const Expression*> expressions() const;
  // The partner of the Binary or InvertedBinary `var` of this model's environment (the one
  // standing for 1 - `var`), when both are there and linked to each other.
  std::optional<VarRef> inverted_partner(const VarRef& var) const;
  // The error evaluate_solution gives for the first of vars(NonZero) without a column, if any.
  void check_variables_have_columns(const solution::Solution& input) const;

  std::string name_;
  Expression objective_;
  ConstraintCollection constraints_;
  ArcEnv environment_;
  Sense sense_;
};

}  // namespace tessaro_core

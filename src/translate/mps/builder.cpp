#include "translate/mps/builder.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/constraint.hpp"
#include "core/constraint_collection.hpp"
#include "core/ops/expression_builder.hpp"
#include "core/ops/products.hpp"
#include "error/error.hpp"
#include "types/excerpt.hpp"
#include "types/number_text.hpp"

namespace tessaro_translate::mps {

using tessaro_core::ArcEnv;
using tessaro_core::Constraint;
using tessaro_core::ConstraintCollection;
using tessaro_core::Environment;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::Variable;
using tessaro_core::VarId;
using tessaro_core::ops::ExpressionBuilder;
using tessaro_core::ops::ProductRules;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Bound;
using tessaro_types::excerpt;
using tessaro_types::Bounds;
using tessaro_types::Comparator;
using tessaro_types::LazyBounds;
using tessaro_types::plain_text;
using tessaro_types::Vtype;

namespace {

[[noreturn]] void fail(std::string text) { throw TessaroError(ErrorKind::Translation, std::move(text)); }

constexpr double kEpsilon = 0x1p-52;

void check_binary_bounds(const std::string& name, const Bounds& bounds) {
  if (bounds.lower.is_bounded() && !(std::fabs(bounds.lower.value()) < kEpsilon)) {
    fail("Invalid lower bound for binary variable '" + excerpt(name) + "'. Is " + plain_text(bounds.lower.value()) +
         ", expected 0");
  }
  if (bounds.upper.is_bounded() && !(std::fabs(bounds.upper.value() - 1.0) < kEpsilon)) {
    fail("Invalid upper bound for binary variable '" + excerpt(name) + "'. Is " + plain_text(bounds.upper.value()) +
         ", expected 1");
  }
}

void check_integer_side(const std::string& name, const Bound& side) {
  if (!side.is_bounded()) return;
  const double v = side.value();
  // Infinite and NaN sides are no whole numbers either.
  if (!(std::fabs(v - std::trunc(v)) < kEpsilon)) {
    fail("Invalid bound for integer variable '" + excerpt(name) + "'. Is " + plain_text(v) + ", expected integer");
  }
}

VarId insert_variable(Environment& env, const std::string& name, const MpsData& data) {
  const auto found = data.bounds.find(name);
  const Bounds* given = found == data.bounds.end() ? nullptr : &found->second;
  if (data.binary_columns.contains(name)) {
    if (given) check_binary_bounds(name, *given);
    return env.insert(name, Vtype::Binary, std::nullopt);
  }
  const std::optional<LazyBounds> bounds =
      given ? std::optional<LazyBounds>(LazyBounds{given->lower, given->upper}) : std::nullopt;
  if (data.integer_columns.contains(name)) {
    if (given) {
      check_integer_side(name, given->lower);
      check_integer_side(name, given->upper);
      if (given->lower == Bound(0.0) && given->upper == Bound(1.0)) {
        return env.insert(name, Vtype::Binary, std::nullopt);
      }
    }
    return env.insert(name, Vtype::Integer, bounds);
  }
  return env.insert(name, Vtype::Real, bounds);
}

// Adds coefficient times first times second under the product rules (a binary variable's square
// is the variable itself).
void add_product(ExpressionBuilder& sum, const Environment& env, const ProductRules& rules, const MpsQuadEntry& entry) {
  const VarId first = env.lookup(entry.first);
  const VarId second = env.lookup(entry.second);
  sum.product(rules.pair(first, second), entry.coefficient);
}

// The values of `linear` are by column number; ids[k] is the variable of column k. `by_id` holds
// the environment's records by id where `quadratic` is given.
Expression build_expression(const ArcEnv& env, double offset, const MpsCoefficients& linear,
                            const std::vector<VarId>& ids, const std::vector<MpsQuadEntry>* quadratic,
                            const std::vector<const Variable*>& by_id) {
  ExpressionBuilder sum(env);
  sum.constant(offset);
  for (const auto& [column, coefficient] : linear) sum.linear(ids[column], coefficient);
  if (quadratic) {
    const auto guard = env.read();
    const ProductRules rules(*guard, by_id);
    for (const MpsQuadEntry& entry : *quadratic) add_product(sum, *guard, rules, entry);
  }
  return sum.build();
}

}  // namespace

Comparator row_type_comparator(MpsRowType type) {
  switch (type) {
    case MpsRowType::L: return Comparator::Le;
    case MpsRowType::G: return Comparator::Ge;
    case MpsRowType::E: return Comparator::Eq;
    case MpsRowType::N: break;
  }
  fail("Objective row cannot be converted to comparator");
}

Model build_mps_model(MpsData data) {
  // What the model does not take goes before it takes its memory.
  decltype(data.rows)().swap(data.rows);
  ArcEnv env;
  // The variables in ascending byte order of their names; ids[k] is the variable of column k.
  std::vector<std::uint32_t> order(data.columns.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return data.columns[a] < data.columns[b]; });
  std::vector<VarId> ids(data.columns.size());
  {
    const auto guard = env.write();
    for (const std::uint32_t k : order) ids[k] = insert_variable(*guard, data.columns[k], data);
  }
  // The records by id for the squares of the quadratic entries, made once rather than looked up
  // per entry.
  const std::vector<const Variable*> by_id =
      data.quadratic_objective.empty() && data.quadratic_constraints.empty()
          ? std::vector<const Variable*>()
          : tessaro_core::ops::records_by_id(*env.read());

  // The objective's constant is the negated right-hand side of the objective row.
  Expression objective = build_expression(env, 0.0 - data.objective_offset, data.objective_coefficients, ids,
                                          &data.quadratic_objective, by_id);
  ConstraintCollection constraints;
  constraints.reserve(data.constraints.size());
  for (MpsConstraintRow& row : data.constraints) {
    const auto quadratic = data.quadratic_constraints.find(row.name);
    Expression lhs =
        build_expression(env, 0.0, row.coefficients, ids,
                         quadratic == data.quadratic_constraints.end() ? nullptr : &quadratic->second, by_id);
    MpsCoefficients().swap(row.coefficients);  // built: its memory serves the rows after it
    Constraint constraint(std::move(lhs), row.rhs, row_type_comparator(row.row_type), std::move(row.name));
    constraints.add_constraint(std::move(constraint));
  }
  Model model(std::move(data.name), data.sense, env);
  model.objective() = std::move(objective);
  model.constraints() = std::move(constraints);
  return model;
}

}  // namespace tessaro_translate::mps

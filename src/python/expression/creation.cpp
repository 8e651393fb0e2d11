// `PyExpression(env=None)`, `PyExpression.const(val, env=None)` and
// `PyExpression.deep_clone_many(exprs)`.
#include <optional>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "python/args/elementary.hpp"
#include "python/args/env.hpp"
#include "python/args/expr.hpp"
#include "python/classes.hpp"
#include "python/environment/active.hpp"
#include "python/expression/expression.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_python::expression {
namespace {

using tessaro_core::ArcEnv;

// An empty expression on the environment given, or the active one.
Expression empty_on(std::optional<ArcEnv> env) {
  // The active environment is looked up only when none was given.
  return Expression(env ? std::move(*env) : environment::get_active_environment());
}

ExprContent new_object(std::optional<ArcEnv> env) { return ExprContent(empty_on(std::move(env))); }

ExprContent constant(double value, std::optional<ArcEnv> env) {
  Expression e = empty_on(std::move(env));
  // A constant is the empty expression plus the number: `const(2.5)` adds 2.5 to nothing.
  e += value;
  return ExprContent(std::move(e));
}

// Copies of all on one new copy of their common environment.
std::vector<ExprContent> deep_clone_many(std::vector<ExprContent> contents) {
  std::vector<Expression> copies;
  copies.reserve(contents.size());
  // Each copy is read under its own lock, released before the next is taken. An expression listed
  // twice is copied twice.
  for (const ExprContent& content : contents) copies.push_back(content.copy());
  std::vector<const Expression*> pointers;
  pointers.reserve(copies.size());
  // Pointers are taken only once `copies` is full, and it must not grow afterwards: a reallocation
  // would leave them dangling.
  for (const Expression& copy : copies) pointers.push_back(&copy);
  std::vector<ExprContent> clones;
  clones.reserve(copies.size());
  // The loop keeps the returned clones alive while each is moved into a cell of its own.
  for (Expression& clone : Expression::deep_clone_many(pointers)) clones.emplace_back(std::move(clone));
  return clones;
}

// The two methods whose signatures lack `$self` have functions without a receiver parameter, so
// they are called on the class.
const frame::Block<PyExpression,
                   frame::Constructor<&new_object, args::PyEnvArg>,
                   frame::Method<"deep_clone_many(exprs)", &deep_clone_many, args::Seq<args::PyExprArg>>,
                   frame::Method<"const(val, env=None)", &constant, args::F64, args::PyEnvArg>>
    creation_block;

}  // namespace
}  // namespace tessaro_python::expression

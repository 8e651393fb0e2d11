#include "translate/lp/builder.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/constraint.hpp"
#include "core/constraint_collection.hpp"
#include "core/ops/arithmetic.hpp"
#include "core/ops/expression_builder.hpp"
#include "error/error.hpp"
#include "types/number_text.hpp"

namespace tessaro_translate::lp {

using tessaro_core::ArcEnv;
using tessaro_core::Constraint;
using tessaro_core::ConstraintCollection;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::VarRef;
using tessaro_core::ops::ExpressionBuilder;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Bound;
using tessaro_types::LazyBounds;
using tessaro_types::plain_text;
using tessaro_types::Vtype;
using Kind = LpToken::Kind;

namespace {

[[noreturn]] void fail(std::string text) { throw TessaroError(ErrorKind::Translation, std::move(text)); }

// The sum being built and the term being multiplied, of one list of tokens: the whole list, or
// the tokens after a "(".
struct Frame {
  explicit Frame(const ArcEnv& env) : sum(env), term(Expression(env) + 1.0) {}
  ExpressionBuilder sum;
  Expression term;
  bool touched = false;

  // The sum with a touched term added.
  Expression finish() {
    if (touched) sum.add_terms(term);
    return sum.build();
  }
};

constexpr char kCaretNeedsNumber[] = "expected a number after the caret (^) symbol";

void check_general_bound(const std::string& name, const std::optional<double>& side) {
  if (!side) return;
  const double v = *side;
  // NaN and the infinities (whose distance is NaN) pass.
  if (std::fabs(v - std::trunc(v)) >= 0x1p-52) {
    fail("Invalid bound for variable '" + name + "'. Is " + plain_text(v) + ", expected integer");
  }
}

void insert_variable(const ArcEnv& env, const std::string& name, const ParsedLp& lp) {
  const auto found = lp.bounds.find(name);
  const ParsedLpBounds* given = found == lp.bounds.end() ? nullptr : &found->second;
  if (lp.binaries.contains(name)) {
    if (given && given->lower && !(*given->lower == 0.0)) {
      fail("Invalid lower bound for binary variable '" + name + "'. Is " + plain_text(*given->lower) + ", expected 0");
    }
    if (given && given->upper && !(*given->upper == 1.0)) {
      fail("Invalid upper bound for binary variable '" + name + "'. Is " + plain_text(*given->upper) + ", expected 1");
    }
    env.insert(name, Vtype::Binary, std::nullopt);
    return;
  }
  const bool general = lp.generals.contains(name);
  if (general && given) {
    check_general_bound(name, given->lower);
    check_general_bound(name, given->upper);
  }
  Bound lower = 0.0;
  Bound upper = Bound::unbounded();
  if (given && given->lower) {
    lower = *given->lower;
    // The environment holds no infinite integer bound: '-inf <= i' means no lower bound.
    if (general && *given->lower == -INFINITY) lower = Bound::unbounded();
  } else if (given && given->free) {
    lower = Bound::unbounded();
  }
  if (given && given->upper && !(general && *given->upper == INFINITY)) upper = *given->upper;
  env.insert(name, general ? Vtype::Integer : Vtype::Real, LazyBounds{lower, upper});
}

}  // namespace

Expression build_lp_expression(std::vector<LpToken> tokens, const ArcEnv& env) {
  // The frames of the open "(": a ")" ends the list of every open one at once, since each runs
  // to the first ")" after it; kept on the heap, so a long run of "(" needs no deep recursion.
  std::vector<Frame> frames;
  frames.emplace_back(env);
  const auto close_frames = [&] {
    while (frames.size() > 1) {
      Expression inner = frames.back().finish();
      frames.pop_back();
      Frame& outer = frames.back();
      outer.term *= inner;
      outer.touched = true;
    }
  };
  const std::size_t n = tokens.size();
  for (std::size_t i = 0; i < n;) {
    const LpToken& token = tokens[i];
    Frame& frame = frames.back();
    // Whether a number or an identifier is raised: a "^" after it must be followed by a number.
    const auto raised = [&] {
      if (i + 1 >= n || tokens[i + 1].kind != Kind::Caret) return false;
      if (i + 2 >= n || tokens[i + 2].kind != Kind::Number) fail(kCaretNeedsNumber);
      return true;
    };
    switch (token.kind) {
      case Kind::Number:
        if (raised()) {
          frame.term *= std::pow(token.number, tokens[i + 2].number);
          i += 3;
        } else {
          frame.term *= token.number;
          i += 1;
        }
        frame.touched = true;
        break;
      case Kind::Ident: {
        const VarRef var = env.lookup(token.ident);
        if (raised()) {
          const double exponent = tokens[i + 2].number;
          if (exponent != 2.0) {
            fail("LP files do not support powering a variable with a power != 2.0, is '" + plain_text(exponent) +
                 "' a number after the caret (^) symbol");
          }
          frame.term *= tessaro_core::pow(var, 2);
          i += 3;
        } else {
          frame.term *= var;
          i += 1;
        }
        frame.touched = true;
        break;
      }
      case Kind::Plus:
      case Kind::Minus:
        if (frame.touched) frame.sum.add_terms(frame.term);
        frame.term = Expression(env) + (token.kind == Kind::Plus ? 1.0 : -1.0);
        frame.touched = false;
        i += 1;
        break;
      case Kind::LParen:
        frames.emplace_back(env);
        i += 1;
        break;
      case Kind::RParen:
        close_frames();
        i += 1;
        break;
      case Kind::Star:
      case Kind::Caret: i += 1; break;
    }
  }
  close_frames();
  return frames.back().finish();
}

Model build_lp_model(ParsedLp lp) {
  ArcEnv env;
  std::vector<std::string> names;
  names.reserve(lp.names.size());
  for (auto it = lp.names.begin(); it != lp.names.end();) names.push_back(std::move(lp.names.extract(it++).value()));
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) insert_variable(env, name, lp);

  Expression objective = build_lp_expression(std::move(lp.objective), env);
  ConstraintCollection constraints;
  for (ParsedLpRow& row : lp.rows) {
    Expression lhs = build_lp_expression(std::move(row.tokens), env);
    Constraint constraint(std::move(lhs), row.rhs, row.comparator, row.name);
    constraints.add_constraint(std::move(constraint), std::move(row.name));
  }
  Model model(std::move(lp.name), lp.sense, env);
  model.objective() = std::move(objective);
  model.constraints() = std::move(constraints);
  return model;
}

}  // namespace tessaro_translate::lp

#include "translate/lp/builder.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/constraint.hpp"
#include "core/constraint_collection.hpp"
#include "core/ops/arithmetic.hpp"
#include "core/ops/expression_builder.hpp"
#include "error/error.hpp"
#include "types/excerpt.hpp"
#include "types/number_text.hpp"

namespace tessaro_translate::lp {

using tessaro_core::ArcEnv;
using tessaro_core::Constraint;
using tessaro_core::ConstraintCollection;
using tessaro_core::Environment;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::VarId;
using tessaro_core::VarRef;
using tessaro_core::ops::ExpressionBuilder;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Bound;
using tessaro_types::excerpt;
using tessaro_types::LazyBounds;
using tessaro_types::plain_text;
using tessaro_types::Vtype;
using Kind = LpToken::Kind;

namespace {

[[noreturn]] void fail(std::string text) { throw TessaroError(ErrorKind::Translation, std::move(text)); }

// The work that the products of one expression may take: a text of n tokens (a term token counting
// as its three) gets 2^20 + 64·n
// units, a product of expressions costing the product of their term counts times the degree of
// the result. A product of sums has more terms than each factor, and a product of variables a
// higher degree, so without a bound a few hundred bytes of bracketed sums side by side would
// keep the builder busy, its memory growing, for hours, and a long run of variables would take
// time growing with the square of its length.
class ProductBudget {
 public:
  explicit ProductBudget(std::size_t tokens) : left_((std::uint64_t{1} << 20) + 64 * std::uint64_t{tokens}) {}

  // Before `a *= b`.
  void spend(const Expression& a, const Expression& b) { charge(terms_of(a) * terms_of(b), a.degree() + b.degree()); }
  // Before `a *= variable`, or a scaling of `a` (degree 0).
  void spend(const Expression& a, std::size_t degree) { charge(terms_of(a), a.degree() + degree); }

 private:
  void charge(std::uint64_t terms, std::uint64_t degree) {
    const std::uint64_t cost = terms * (degree + 1);
    if (terms > left_ || cost > left_) {
      fail("LP expression too large: multiplying out its products takes more work than its text justifies");
    }
    left_ -= cost;
  }
  // Every stored entry (those whose coefficients cancelled to 0 are still walked by a product),
  // plus 1, so that a chain of products of single terms counts too.
  static std::uint64_t terms_of(const Expression& e) {
    std::uint64_t count = 1 + e.linear_store().size();
    if (const auto& quadratic = e.quadratic_store()) {
      for (const auto& row : quadratic->rows()) count += row.neighborhood.size();
    }
    if (const auto& higher_order = e.higher_order_store()) count += higher_order->size();
    return count;
  }

  std::uint64_t left_;
};

// The sum being built and the term being multiplied, of one list of tokens: the whole list, or
// the tokens after a "(".
//
// Most terms are a number times one variable. Until a term is more than that it is kept as the
// offset and the one linear entry that the core's products would give it, so that it needs no
// expression of its own; anything more turns it into the expression it stands for.
class Frame {
 public:
  Frame(const ArcEnv& env, ProductBudget& budget) : sum_(env), budget_(&budget) {}

  // A "+" or "-": a touched term goes to the sum and the next one starts as the constant `sign`,
  // untouched. A sign right after another multiplies it, as the signs of a number do: 'x - - y'
  // is x + y and 'x - + y' is x - y.
  void sign(double sign) {
    if (!touched_) {
      offset_ = offset_ * sign;
      return;
    }
    add_term();
    simple_ = true;
    offset_ = sign;
    has_var_ = false;
    touched_ = false;
  }
  void times(double factor) {
    touched_ = true;
    if (!simple_) {
      budget_->spend(*term_, 0);
      *term_ *= factor;
      return;
    }
    // As a scaling: the offset and the entry are multiplied, a zero factor empties the store.
    offset_ = offset_ * factor;
    if (has_var_) {
      if (factor == 0.0) {
        has_var_ = false;
      } else {
        bias_ = bias_ * factor;
      }
    }
  }
  // Times the variable `id` of the frame's environment.
  void times(VarId id) {
    touched_ = true;
    if (simple_ && !has_var_) {
      // A constant times a variable: the entry holds the constant (none for 0), the offset is 0.
      has_var_ = offset_ != 0.0;
      id_ = id;
      bias_ = offset_;
      offset_ = 0.0;
      return;
    }
    budget_->spend(expression(), 1);
    expression() *= VarRef(sum_.env(), id);
  }
  void times(const Expression& factor) {
    touched_ = true;
    budget_->spend(expression(), factor);
    expression() *= factor;
  }
  // The sum with a touched term added.
  Expression finish() {
    if (touched_) add_term();
    return sum_.build();
  }
  // Adds the term to the sum and starts it again.
  void add_term() {
    if (simple_) {
      sum_.constant(offset_);
      if (has_var_) sum_.linear(id_, bias_);
    } else {
      sum_.add_terms(*term_);
    }
  }

 private:
  Expression& expression() {
    if (simple_) {
      tessaro_core::term::Linear linear;
      if (has_var_) linear.push_back(id_, bias_);
      Expression term(sum_.env(), offset_, std::move(linear), std::nullopt, std::nullopt);
      if (term_) {
        *term_ = std::move(term);
      } else {
        term_ = std::make_unique<Expression>(std::move(term));
      }
      simple_ = false;
    }
    return *term_;
  }

  ExpressionBuilder sum_;
  // Made when a term is first more than a number times one variable, and kept for the frame's
  // later terms: a run of "(" opens many frames, most of which never need it.
  std::unique_ptr<Expression> term_;
  ProductBudget* budget_;
  bool simple_ = true;
  bool has_var_ = false;
  bool touched_ = false;
  tessaro_core::VarId id_ = 0;
  double offset_ = 1.0;
  double bias_ = 0.0;
};

constexpr char kCaretNeedsNumber[] = "expected a number after the caret (^) symbol";
constexpr char kCaretNeedsBase[] = "expected a number or a variable before the caret (^) symbol";

void check_general_bound(const std::string& name, const std::optional<double>& side) {
  if (!side) return;
  const double v = *side;
  // NaN and the infinities (whose distance is NaN) pass.
  if (std::fabs(v - std::trunc(v)) >= 0x1p-52) {
    fail("Invalid bound for variable '" + excerpt(name) + "'. Is " + plain_text(v) + ", expected integer");
  }
}

VarId insert_variable(Environment& env, const ParsedLpName& entry) {
  const std::string& name = entry.text;
  const ParsedLpBounds* given = entry.bounds ? &*entry.bounds : nullptr;
  if (entry.binary) {
    if (given && given->lower && !(*given->lower == 0.0)) {
      fail("Invalid lower bound for binary variable '" + excerpt(name) + "'. Is " + plain_text(*given->lower) +
           ", expected 0");
    }
    if (given && given->upper && !(*given->upper == 1.0)) {
      fail("Invalid upper bound for binary variable '" + excerpt(name) + "'. Is " + plain_text(*given->upper) +
           ", expected 1");
    }
    return env.insert(name, Vtype::Binary, std::nullopt);
  }
  const bool general = entry.general;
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
  return env.insert(name, general ? Vtype::Integer : Vtype::Real, LazyBounds{lower, upper});
}

// The variable of an identifier token: by its name's number in `ids` when given (tokens of a
// record, whose names are all variables), else by the text of its name in `names`.
class VarsOfTokens {
 public:
  VarsOfTokens(const ArcEnv& env, const std::vector<VarId>* ids, const std::vector<std::string>* names)
      : env_(env), ids_(ids), names_(names) {}

  VarId id(const LpToken& token) const {
    return ids_ ? (*ids_)[token.name] : env_.read()->lookup((*names_)[token.name]);
  }

 private:
  const ArcEnv& env_;
  const std::vector<VarId>* ids_;
  const std::vector<std::string>* names_;
};

Expression build_expression(std::vector<LpToken> tokens, const ArcEnv& env, const VarsOfTokens& vars);

}  // namespace

namespace {

Expression build_expression(std::vector<LpToken> tokens, const ArcEnv& env, const VarsOfTokens& vars) {
  // The frames of the open "(": a ")" ends the list of every open one at once, since each runs
  // to the first ")" after it; kept on the heap, so a long run of "(" needs no deep recursion,
  // and in a deque, which grows without copying (a run of 10^5 "(" would otherwise hold its
  // frames three times over while the list grows).
  ProductBudget budget(unfolded_size(tokens));
  std::deque<Frame> frames;
  frames.emplace_back(env, budget);
  const auto close_frames = [&] {
    while (frames.size() > 1) {
      Expression inner = frames.back().finish();
      frames.pop_back();
      frames.back().times(inner);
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
          frame.times(std::pow(token.number, tokens[i + 2].number));
          i += 3;
        } else {
          frame.times(token.number);
          i += 1;
        }
        break;
      case Kind::Ident: {
        const VarId id = vars.id(token);
        if (raised()) {
          const double exponent = tokens[i + 2].number;
          if (exponent != 2.0) {
            fail("LP files do not support powering a variable with a power != 2.0, is '" + plain_text(exponent) +
                 "' a number after the caret (^) symbol");
          }
          frame.times(tessaro_core::pow(VarRef(env, id), 2));
          i += 3;
        } else {
          frame.times(id);
          i += 1;
        }
        break;
      }
      case Kind::Plus:
      case Kind::Minus:
        frame.sign(token.kind == Kind::Plus ? 1.0 : -1.0);
        i += 1;
        break;
      case Kind::LParen:
        frames.emplace_back(env, budget);
        i += 1;
        break;
      case Kind::RParen:
        close_frames();
        i += 1;
        break;
      case Kind::PlusTerm:
      case Kind::MinusTerm:
        frame.sign(token.kind == Kind::PlusTerm ? 1.0 : -1.0);
        frame.times(token.number);
        frame.times(vars.id(token));
        i += 1;
        break;
      case Kind::Star: i += 1; break;
      // A "^" after a ")" or after another power raises nothing: '( x ) ^ 2', '2 ^ 3 ^ 2'.
      case Kind::Caret: fail(kCaretNeedsBase);
    }
  }
  close_frames();
  return frames.back().finish();
}

}  // namespace

// Keys for the rows the file leaves unnamed: "c<its position>", as a collection keys a constraint
// added without a name, unless a named row of the file has that key; only then the smallest
// "c<k>" above the position that no row of the file has and no earlier such row took. A file that
// names no row "c<k>" keeps the keys of a collection built row by row.
void key_unnamed_rows(std::vector<ParsedLpRow>& rows) {
  if (std::all_of(rows.begin(), rows.end(), [](const ParsedLpRow& row) { return row.name.has_value(); })) return;
  std::unordered_set<std::string> taken;
  for (const ParsedLpRow& row : rows) {
    if (row.name) taken.insert(*row.name);
  }
  std::vector<std::size_t> moved;
  for (std::size_t position = 0; position < rows.size(); ++position) {
    if (rows[position].name) continue;
    std::string key = "c" + std::to_string(position);
    if (taken.contains(key)) {
      moved.push_back(position);
      continue;
    }
    taken.insert(key);
    rows[position].name = std::move(key);
  }
  // The moved rows in rising position: every key between a moved row's position and the key it
  // took was taken before it, so the next one's probe goes on above both, one rising probe over
  // the keys for all of them.
  std::size_t next = 0;
  for (const std::size_t position : moved) {
    for (std::size_t k = std::max(position + 1, next);; ++k) {
      std::string key = "c" + std::to_string(k);
      if (!taken.insert(key).second) continue;
      rows[position].name = std::move(key);
      next = k + 1;
      break;
    }
  }
}

Expression build_lp_expression(std::vector<LpToken> tokens, const std::vector<std::string>& names, const ArcEnv& env) {
  return build_expression(std::move(tokens), env, VarsOfTokens(env, nullptr, &names));
}

Model build_lp_model(ParsedLp lp) {
  ArcEnv env;
  // The variables in ascending byte order of their names; ids[k] is the variable of name k.
  std::vector<std::uint32_t> order(lp.names.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return lp.names[a].text < lp.names[b].text; });
  std::vector<VarId> ids(lp.names.size());
  {
    const auto guard = env.write();
    for (const std::uint32_t k : order) ids[k] = insert_variable(*guard, lp.names[k]);
  }
  // The names are variables now: their memory goes before the expressions take theirs.
  std::vector<ParsedLpName>().swap(lp.names);

  const VarsOfTokens vars(env, &ids, nullptr);
  Expression objective = build_expression(std::move(lp.objective), env, vars);
  ConstraintCollection constraints;
  constraints.reserve(lp.rows.size());
  key_unnamed_rows(lp.rows);
  for (ParsedLpRow& row : lp.rows) {
    Expression lhs = build_expression(std::move(row.tokens), env, vars);
    Constraint constraint(std::move(lhs), row.rhs, row.comparator, row.name);
    constraints.add_constraint(std::move(constraint), std::move(row.name));
  }
  Model model(std::move(lp.name), lp.sense, env);
  model.objective() = std::move(objective);
  model.constraints() = std::move(constraints);
  return model;
}

}  // namespace tessaro_translate::lp

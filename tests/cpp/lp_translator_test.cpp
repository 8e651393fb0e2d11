// The LP model builder and the LP writer. Models are compared through their compact texts
// (model_description.hpp).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "expression_bits.hpp"
#include "heap_use.hpp"
#include "model_description.hpp"
#include "model_values.hpp"
#include "../probe/random_lp_model.hpp"
#include "translate/lp/builder.hpp"
#include "translate/lp/reader.hpp"
#include "translate/lp/translator.hpp"
#include "translate/lp/writer.hpp"
#include "types/number_text.hpp"
#include "types/text_replace.hpp"

namespace {

using tessaro_core::ArcEnv;
using tessaro_core::Constraint;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::VarId;
using tessaro_core::VarRef;
using tessaro_translate::lp::format_lp_expression;
using tessaro_translate::lp::LpTranslator;
using tessaro_translate::lp::wrap_terms;
using tessaro_types::Bound;
using tessaro_types::Comparator;
using tessaro_types::LazyBounds;
using tessaro_types::plain_text;
using tessaro_types::Sense;
using tessaro_types::Vtype;

// Translates an LP text and returns either the description of the model or the error text with
// "error: " in front, so one string comparison covers success and failure. An empty error text is
// taken to mean that nothing was thrown.
std::string build_outcome(const std::string& text) {
  std::string outcome;
  const std::string error = outcome_of([&] { outcome = describe(LpTranslator::translate(text)); });
  return error.empty() ? outcome : "error: " + error;
}

// Wraps an objective in the smallest complete LP text. Sections passed in rest must end with a
// line break, or "End" would join their last line: lp("x", "Bounds\n x <= 5\n") gives "Minimize\n
// x\nBounds\n x <= 5\nEnd".
std::string lp(const std::string& objective, const std::string& rest = "") {
  return "Minimize\n " + objective + "\n" + rest + "End";
}

// Each case pairs an LP text with the described model or the exact error. In the descriptions "U"
// is an unbounded side and differs from an infinite number: "-inf <= x <= 5" keeps -inf for a Real
// variable, while the same bound on an Integer one becomes U, and "x free" gives U on both sides.
// With both bounds of a binary variable wrong, as in -1 <= b <= 2, the lower one is reported.
TEST(LpBuilder, VariablesRowsAndExpressions) {
  // The constant of a row moves to its right side, so "x + 3 <= 5" is described as 1*x <= 2. An
  // unnamed row takes its key from its position: two unnamed rows become c0 and c1, and a second
  // row that finds c1 taken becomes c2.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      // Ids in ascending byte order of the names; a name in the bounds section only.
      {lp("y + x + X1", "Bounds\n w <= 3\n"),
       "unnamed | X1:Real[0,U] w:Real[0,3] x:Real[0,U] y:Real[0,U] | obj: 1*X1 1*x 1*y"},
      {lp("x", "Bounds\n x <= 5\n"), "unnamed | x:Real[0,5] | obj: 1*x"},
      {lp("x", "Bounds\n x >= -5\n"), "unnamed | x:Real[-5,U] | obj: 1*x"},
      {lp("x", "Bounds\n -inf <= x <= 5\n"), "unnamed | x:Real[-inf,5] | obj: 1*x"},
      {lp("x", "Bounds\n x free\n"), "unnamed | x:Real[U,U] | obj: 1*x"},
      {lp("x", "Bounds\n x free\n x <= 4\n"), "unnamed | x:Real[U,4] | obj: 1*x"},
      {lp("x", "Bounds\n 0 <= x\n"), "unnamed | x:Real[0,U] | obj: 1*x"},
      {lp("i", "Bounds\n -inf <= i <= 5\nGenerals\n i\n"), "unnamed | i:Integer[U,5] | obj: 1*i"},
      {lp("i", "Bounds\n -3 <= i <= inf\nGenerals\n i\n"), "unnamed | i:Integer[-3,U] | obj: 1*i"},
      {lp("i", "Bounds\n i free\nGenerals\n i\n"), "unnamed | i:Integer[U,U] | obj: 1*i"},
      {lp("b", "Bounds\n 0 <= b <= 1\nBinaries\n b\n"), "unnamed | b:Binary[0,1] | obj: 1*b"},
      {lp("b", "Bounds\n b <= 2\nBinaries\n b\n"),
       "error: translation error: Invalid upper bound for binary variable 'b'. Is 2, expected 1"},
      {lp("b", "Bounds\n -1 <= b <= 2\nBinaries\n b\n"),
       "error: translation error: Invalid lower bound for binary variable 'b'. Is -1, expected 0"},
      {lp("b", "Bounds\n b >= NaN\nBinaries\n b\n"),
       "error: translation error: Invalid lower bound for binary variable 'b'. Is NaN, expected 0"},
      // Listed under both: binary.
      {lp("b", "Generals\n b\nBinaries\n b\n"), "unnamed | b:Binary[0,1] | obj: 1*b"},
      {lp("x", "Bounds\n x <= 2.5\nGenerals\n x\n"),
       "error: translation error: Invalid bound for variable 'x'. Is 2.5, expected integer"},
      {lp("x", "Bounds\n x >= -1.5\nGenerals\n x\n"),
       "error: translation error: Invalid bound for variable 'x'. Is -1.5, expected integer"},
      {lp("x", "Bounds\n x >= 4503599627370495.5\nGenerals\n x\n"),
       "error: translation error: Invalid bound for variable 'x'. Is 4503599627370495.5, expected integer"},
      {lp("x", "Bounds\n x <= 4503599627370497\nGenerals\n x\n"), "unnamed | x:Integer[0,4503599627370497] | obj: 1*x"},
      // The core's refusal of a name passes through.
      {lp("x", "Bounds\n 0 <= 0 <= 1\n"),
       "error: variable name '0' invalid: must start with an alphabetic character."},
      // Expressions.
      {lp("2 ^ 3 x"), "unnamed | x:Real[0,U] | obj: 8*x"},
      {lp("x ^ 2"), "unnamed | x:Real[0,U] | obj: 1*x*x"},
      {lp("b ^ 2", "Binaries\n b\n"), "unnamed | b:Binary[0,1] | obj: 1*b"},
      {lp("x ^ 3"),
       "error: translation error: LP files do not support powering a variable with a power != 2.0, is '3' a number "
       "after the caret (^) symbol"},
      {lp("x ^ y"), "error: translation error: expected a number after the caret (^) symbol"},
      {lp("2 ^"), "error: translation error: expected a number after the caret (^) symbol"},
      {lp("(x + y) * 2"), "unnamed | x:Real[0,U] y:Real[0,U] | obj: 2*x 2*y"},
      {lp("[ x * y ] / 2"), "unnamed | x:Real[0,U] y:Real[0,U] | obj: 0.5*x*y"},
      {lp("[ 3 x * y + 2 x ^ 2 ] / 2 + 4 x - 1"), "unnamed | x:Real[0,U] y:Real[0,U] | obj: 4*x 1*x*x 1.5*x*y -1"},
      {lp("x + - y"), "unnamed | x:Real[0,U] y:Real[0,U] | obj: 1*x -1*y"},
      // Signs side by side multiply.
      {lp("- - x"), "unnamed | x:Real[0,U] | obj: 1*x"},
      {lp("x - + y - - - 2"), "unnamed | x:Real[0,U] y:Real[0,U] | obj: 1*x -1*y -2"},
      {lp("2 x y + 3 * x * 4"), "unnamed | x:Real[0,U] y:Real[0,U] | obj: 12*x 2*x*y"},
      {lp("( x + y ) ( x - y ) + ( 2 )"), "unnamed | x:Real[0,U] y:Real[0,U] | obj: 1*x*x -1*y*y 2"},
      {lp("( x + y ) ( x - y ) + ( 2"), "error: translation error: Unclosed parenthesis: ( 2"},
      {lp("[ x ^ 2 + 4 x * y ] / 2 + [ y ^ 2 ]"), "unnamed | x:Real[0,U] y:Real[0,U] | obj: 0.5*x*x 2*x*y 1*y*y"},
      // Parentheses do not nest, and a ")" closes an open "(".
      {lp("x ( y ( x ) ) 3 + ( 2"), "error: translation error: Unexpected character: ("},
      {lp("x ) y"), "error: translation error: Unexpected character: )"},
      // A "^" raises only the number or the variable right before it.
      {lp("( x ) ^ 2"), "error: translation error: expected a number or a variable before the caret (^) symbol"},
      {lp("[ x ] ^ 2"), "error: translation error: expected a number or a variable before the caret (^) symbol"},
      {lp("[ x ] / 2 ^ 2"), "error: translation error: expected a number or a variable before the caret (^) symbol"},
      {lp("2 ^ 3 ^ 2"), "error: translation error: expected a number or a variable before the caret (^) symbol"},
      {lp("x ^ 2 ^ 2"), "error: translation error: expected a number or a variable before the caret (^) symbol"},
      {lp("^ 2 x"), "error: translation error: expected a number or a variable before the caret (^) symbol"},
      // Rows.
      {lp("x", "Subject To\n c1: x + 3 <= 5\n"), "unnamed | x:Real[0,U] | obj: 1*x | c1: 1*x <= 2"},
      {lp("x", "Subject To\n c1: x <= 5\n c1: x >= 1\n"), "error: duplicate constraint name: c1"},
      {lp("x", "Subject To\n inflow: x <= 5\n"),
       "error: constraint name invalid: constraint names cannot start with one of 'inf, nan', is inflow"},
      {lp("x", "Subject To\n : x <= 5\n"), "error: constraint name invalid: constraint names cannot be empty strings"},
      // The automatic key of an unnamed row meets a named one: the next key no row has; PuLP's
      // default row names.
      {lp("x", "Subject To\n c1: x <= 5\n x >= 1\n"), "unnamed | x:Real[0,U] | obj: 1*x | c1: 1*x <= 5 | c2: 1*x >= 1"},
      {lp("x", "Subject To\n _C1: x <= 5\n"),
       "error: constraint name invalid: constraint names must start with an alphabetical character, is _"},
      {lp("x", "Subject To\n x <= 5\n y >= 1\n"),
       "unnamed | x:Real[0,U] y:Real[0,U] | obj: 1*x | c0: 1*x <= 5 | c1: 1*y >= 1"},
      {"\\ Problem name: knap\nMaximize\n x\nEnd", "max knap | x:Real[0,U] | obj: 1*x"},
  };
  // The LP text is printed on a mismatch, because the table has no case names.
  for (const auto& c : cases) EXPECT_EQ(build_outcome(c.text), c.expected) << c.text;
}

// The evaluation of tokens as written out, one core operation at a time, "(" by recursion.
// An identifier names the variable names[token.name].
Expression evaluate_one_at_a_time(std::span<const tessaro_translate::lp::LpToken> tokens,
                                  const std::vector<std::string>& names, const ArcEnv& env) {
  using Kind = tessaro_translate::lp::LpToken::Kind;
  // sum holds the finished terms, term the product being built, and touched whether term has a
  // factor yet. For "x - + y - - - 2", x is a factor, "-" moves x to sum and starts again from -1,
  // "+" leaves that sign, and y makes the term -y. The next "-" moves it to sum, the two after it
  // leave the sign at -1, and 2 gives -2, for x - y - 2.
  Expression sum(env);
  Expression term = Expression(env) + 1.0;
  bool touched = false;
  for (std::size_t i = 0; i < tokens.size();) {
    const auto& token = tokens[i];
    // Looks one token ahead, so that a base, its caret and its exponent are taken together. A "^"
    // binds tighter than the product: in "2 ^ 3 x" the term gets 8 and then x.
    const bool caret = i + 1 < tokens.size() && tokens[i + 1].kind == Kind::Caret;
    // The exponent must be a plain number right after the caret. Because this is checked before
    // tokens[i + 2] is read below, those reads stay inside the span.
    if (caret && (token.kind == Kind::Number || token.kind == Kind::Ident) &&
        (i + 2 >= tokens.size() || tokens[i + 2].kind != Kind::Number)) {
      throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Translation,
                                        "expected a number after the caret (^) symbol");
    }
    if (token.kind == Kind::Number) {
      // With a caret the power is computed on doubles first and enters the term as one factor, and
      // the index then skips three tokens: base, caret and exponent.
      term *= caret ? std::pow(token.number, tokens[i + 2].number) : token.number;
      touched = true;
      i += caret ? 3 : 1;
    } else if (token.kind == Kind::Ident) {
      const VarRef var = env.lookup(names[token.name]);
      if (caret) {
        // A NaN exponent is refused too, since NaN compares unequal to 2.0.
        if (tokens[i + 2].number != 2.0) throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Translation, "power");
        // The square is formed first and multiplied in as one operation. Multiplying by var twice
        // would be a different sequence of operations, and the results are compared bit for bit.
        term *= tessaro_core::pow(var, 2);
      } else {
        term *= var;
      }
      touched = true;
      i += caret ? 3 : 1;
    } else if (token.kind == Kind::Plus || token.kind == Kind::Minus) {
      const double sign = token.kind == Kind::Plus ? 1.0 : -1.0;
      // A sign after a factor ends the term, while a sign before any factor only multiplies into
      // it. That is how "- - x" comes out as x.
      if (touched) {
        sum += term;
        term = Expression(env) + sign;
      } else {
        term *= sign;
      }
      touched = false;
      i += 1;
    } else if (token.kind == Kind::LParen) {
      // Stops at the first ")" without counting nested openings, and takes everything up to the
      // end when there is none. In the tokens of "( ( x ) y", the inner call gets "( x", whose own
      // parenthesis then runs to the end of that span. The span shrinks with each call, so the
      // recursion ends, but its depth follows the run of openings.
      std::size_t close = i + 1;
      while (close < tokens.size() && tokens[close].kind != Kind::RParen) ++close;
      term *= evaluate_one_at_a_time(tokens.subspan(i + 1, close - i - 1), names, env);
      touched = true;
      // For an unclosed parenthesis this steps past the end of the tokens, which the loop
      // condition i < tokens.size() takes as the end.
      i = close + 1;
    } else if (token.kind == Kind::Caret) {
      // A caret after a number or a variable is consumed together with it, so one that arrives
      // here has no base: it comes first, follows a parenthesis or a sign, or follows an exponent,
      // as the second caret in "2 ^ 3 ^ 2" does.
      throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Translation, "caret");
    } else {
      // A star needs no action, because neighbouring factors multiply anyway. A ")" that closes
      // nothing is also passed over, although the reader refuses it in a text.
      i += 1;
    }
  }
  // A term that never got a factor is dropped, so a trailing sign adds nothing: the tokens "x -"
  // give x, not x - 1.
  if (touched) sum += term;
  sum.settle();
  return sum;
}

// Builds 20000 random token lists in two ways, with the plain evaluator above and with
// build_lp_expression, and compares the results. The lists need not be valid LP, so both also have
// to agree on which ones fail.
TEST(LpBuilder, EvaluatesTokensBitForBitAsOneCoreOperationAtATime) {
  using tessaro_translate::lp::LpToken;
  using Kind = LpToken::Kind;
  ArcEnv env;
  // One variable of each of three types, because powers depend on the type: a square stays x*x for
  // a Real variable but reduces to b for a Binary one.
  env.insert("x", Vtype::Real, std::nullopt);
  env.insert("i", Vtype::Integer, std::nullopt);
  env.insert("b", Vtype::Binary, std::nullopt);
  // The extremes reach the edges of double arithmetic: 1e300 * 1e300 overflows to infinity, 1e-300
  // * 1e-300 underflows to 0, and 0 times infinity is NaN. The value 2.0 is the one exponent a
  // variable accepts.
  const double numbers[] = {0.0, 1.0, 2.5, 3.0, 1e-300, 1e300, 2.0, double{NAN}, double{INFINITY}};
  const std::vector<std::string> names = {"x", "i", "b"};
  const Kind others[] = {Kind::Plus, Kind::Minus, Kind::Star, Kind::Caret, Kind::LParen, Kind::RParen};
  // The fixed seed makes each run draw the same lists, so a round number in a failure message is
  // enough to reproduce it.
  std::mt19937_64 rng(3);
  for (int round = 0; round < 20000; ++round) {
    std::vector<LpToken> tokens;
    // Gives 0 to 15 tokens, the empty list included.
    for (std::size_t k = 0, n = rng() % 16; k < n; ++k) {
      switch (rng() % 3) {
        case 0: tokens.push_back(LpToken::of_number(numbers[rng() % std::size(numbers)])); break;
        // The modulus has to match the number of names, since the token's value is an index into
        // that vector.
        case 1: tokens.push_back(LpToken::of_name(static_cast<std::uint32_t>(rng() % 3))); break;
        default: tokens.push_back(LpToken::of(others[rng() % std::size(others)])); break;
      }
    }
    // Which of two NaN operands a product passes on is the compiler's choice of operand order:
    // the sign of a NaN is not compared.
    const auto nan_blind = [](const Expression& e) {
      // Works on the dumped bits: the negative quiet NaN pattern is rewritten to the positive one,
      // and all other bits still count.
      std::string text = dump(e);
      tessaro_types::replace_all(text, "fff8000000000000", "7ff8000000000000");
      return text;
    };
    std::string expected, actual;
    const std::string expected_error = outcome_of([&] { expected = nan_blind(evaluate_one_at_a_time(tokens, names, env)); });
    const std::string actual_error =
        outcome_of([&] { actual = nan_blind(tessaro_translate::lp::build_lp_expression(tokens, names, env)); });
    // Only whether both sides fail is compared, because the evaluator above throws shorter
    // messages for some of the errors.
    ASSERT_EQ(actual_error.empty(), expected_error.empty()) << round << actual_error << expected_error;
    // When both sides failed, neither string was assigned, so two empty strings are compared. The
    // lambda that spells out the tokens runs only when the assertion fails.
    ASSERT_EQ(actual, expected) << round << ": " << [&] {
      std::string text;
      for (const auto& t : tokens) {
        // Subtracting 2 relies on the order of the enumerators: Number and Ident first, then Plus,
        // Minus, Star, Caret, LParen and RParen in the order of the characters in the literal.
        text += t.kind == Kind::Number ? plain_text(t.number) : t.kind == Kind::Ident ? names[t.name] : std::string(1, "+-*^()"[static_cast<int>(t.kind) - 2]);
        text += ' ';
      }
      return text;
    }();
    // With their terms folded, the tokens build the same expression, or fail the same way.
    std::string folded;
    // Here the messages themselves must match, since the same builder runs both times and folding
    // may not change which error it meets first.
    const std::string folded_error = outcome_of([&] {
      folded = nan_blind(tessaro_translate::lp::build_lp_expression(tessaro_translate::lp::fold_terms(tokens), names, env));
    });
    ASSERT_EQ(folded_error, actual_error) << round;
    ASSERT_EQ(folded, actual) << round;
  }
}

TEST(LpBuilder, AFailedBuildLeavesNothingBehind) {
  // Variables are inserted, then a row fails: the environment and its variables go with the error.
  const std::string text = lp("x + y", "Subject To\n c1: x <= 5\n c1: y <= 1\nBounds\n z <= 3\n");
  const auto failed_build = [&] { EXPECT_EQ(build_outcome(text), "error: duplicate constraint name: c1"); };
  // The first run happens outside the measurement, so that allocations made once and then kept do
  // not count as left behind by the second run.
  failed_build();
  // Compares the heap before and after a failed build: everything allocated for x, y, z and the
  // first row has to be released when the error leaves the translator.
  EXPECT_EQ(heap_use_of(failed_build).change, 0);
}

TEST(LpBuilder, RunsOfOpeningParenthesesNeedNoDeepRecursion) {
  std::string objective(100000, '(');
  objective += " x";
  // The reader refuses a "(" inside a "(", so such a run comes from tokens only.
  EXPECT_EQ(build_outcome(lp(objective)), "error: translation error: Unexpected character: (");
  // Each opening is unclosed and so holds the rest of the list, which makes 100000 levels around
  // "2 x". One call per level, as in the evaluator above, could exhaust the stack, so the result
  // is compared with a written-out text instead.
  std::vector<tessaro_translate::lp::LpToken> tokens(100000,
                                                     tessaro_translate::lp::LpToken::of(tessaro_translate::lp::LpToken::Kind::LParen));
  ArcEnv env;
  env.insert("x", Vtype::Real, std::nullopt);
  tokens.push_back(tessaro_translate::lp::LpToken::of_number(2.0));
  tokens.push_back(tessaro_translate::lp::LpToken::of_name(0));
  EXPECT_EQ(terms_text(tessaro_translate::lp::build_lp_expression(tokens, {"x"}, env)), " 2*x");
}

// Products multiply out to as many terms as their factors' counts multiply to, and to a degree that
// grows with each variable: the work they may take grows with the text, never faster.
TEST(LpBuilder, ProductsTakeWorkBoundedByTheText) {
  const std::string too_large =
      "error: translation error: LP expression too large: multiplying out its products takes more work than its "
      "text justifies";
  // Thirty sums of two variables side by side: 2^30 terms from 300 bytes.
  std::string sums;
  // All the variables differ, so no two products merge and each factor doubles the number of
  // terms.
  for (int i = 0; i < 30; ++i) sums += "(a" + std::to_string(i) + " - b" + std::to_string(i) + ")";
  EXPECT_EQ(build_outcome(lp(sums)), too_large);
  // One term of 40000 real variables: each product re-sorts the term's variables.
  std::string run;
  for (int i = 0; i < 40000; ++i) run += " x";
  EXPECT_EQ(build_outcome(lp(run)), too_large);
  // What texts hold stays well inside: a product of two sums of 100 terms, a term of degree 1000,
  // and 10000 rows of products.
  std::string left, right;
  // Two sums with 100 different variables each multiply out to 100 * 100 = 10000 terms, which the
  // limit has to allow.
  for (int i = 0; i < 100; ++i) left += " + a" + std::to_string(i), right += " + b" + std::to_string(i);
  EXPECT_NE(build_outcome(lp("(" + left + ")(" + right + ")")), too_large);
  // Each " x" is two characters, so the first 2000 characters hold 1000 factors.
  EXPECT_NE(build_outcome(lp(run.substr(0, 2000))), too_large);
  std::string rows;
  for (int i = 0; i < 10000; ++i) rows += " (x + y)(x - y) <= " + std::to_string(i) + "\n";
  EXPECT_NE(build_outcome(lp("x", "Subject To\n" + rows)), too_large);
}

// A model on x, y, z (real), i (integer), b (binary).
struct Sample {
  // The model must stay the first member: members are initialized in the order of declaration, and
  // the variables below are added to m. The same order gives x the id 0, which the zero
  // coefficient test further down relies on.
  Model m{std::nullopt, Sense::Minimize};
  VarRef x = m.add_var("x", Vtype::Real, std::nullopt);
  VarRef y = m.add_var("y", Vtype::Real, std::nullopt);
  VarRef z = m.add_var("z", Vtype::Real, std::nullopt);
};

// Compares whole texts, because the order of sections, the blanks and the empty lines are all part
// of what the writer promises.
TEST(LpWriter, Texts) {
  EXPECT_EQ(LpTranslator::build_string(Model()),
            "\\ Model unnamed\n\\ Problem name: unnamed\n\nMinimize\n\nSubject To\n\nBounds\n\n\nEnd");

  Sample s;
  // The quadratic part of an objective is written as "[ ... ] / 2" with its coefficients doubled,
  // so 1.5 appears as 3. In a row there is no division, and the 1 of r1 stays 1.
  s.m.set_objective(3.0 * s.x - 2.0 * s.y + 1.5 * (s.x * s.y) + 4.0);
  s.m.constraints().add_constraint(Constraint(s.x * s.y - 2.0 * s.x, 0.0, Comparator::Le), "r1");
  s.m.constraints().add_constraint(Constraint(-s.z, -1.5, Comparator::Ge), "r2");
  // A row without terms is still written, with nothing between the colon and the comparator.
  s.m.constraints().add_constraint(Constraint(Expression(s.m.environment()), 5.0, Comparator::Le), "c1");
  s.m.constraints().add_constraint(Constraint(1.0 * s.x, 2.0, Comparator::Eq), "Ab[c]");
  // These variables are added after x, y and z and therefore come after them in the text. Terms
  // follow the order of the variables, not that of the formula: row t is built as 2 b - i and
  // written as "- 1 i + 2 b".
  VarRef i = s.m.add_var("i", Vtype::Integer, std::nullopt);
  VarRef b = s.m.add_var("b", Vtype::Binary, std::nullopt);
  // The next four variables occur in no expression. They get a line under Bounds but no zero term
  // in the objective, unlike z, i and b, which occur in rows.
  s.m.add_var("lo", Vtype::Real, LazyBounds{Bound::unbounded(), 5.0});
  s.m.add_var("fr", Vtype::Real, LazyBounds{Bound::unbounded(), Bound::unbounded()});
  s.m.add_var("bo", Vtype::Integer, LazyBounds{-2.0, 7.0});
  // Both limits would be shorter with an exponent, but the writer is expected to spell them out as
  // plain decimals.
  s.m.add_var("re", Vtype::Real, LazyBounds{-1e-7, 1e21});
  s.m.constraints().add_constraint(Constraint(2.0 * b - 1.0 * i, 0.0, Comparator::Ge), "t");
  // The binary b has no line under Bounds, since its place in the Binaries list already implies 0
  // and 1.
  EXPECT_EQ(LpTranslator::build_string(s.m),
            "\\ Model unnamed\n\\ Problem name: unnamed\n\nMinimize\n"
            " [ 3 x * y ] / 2 + 3 x - 2 y + 0 z + 0 i + 0 b + 4\n"
            "Subject To\n"
            " r1: [ 1 x * y ] - 2 x <= 0\n"
            " r2: - 1 z >= -1.5\n"
            " c1:  <= 5\n"
            " Ab[c]: 1 x = 2\n"
            " t: - 1 i + 2 b >= 0\n"
            "Bounds\n"
            " x >= 0\n y >= 0\n z >= 0\n i >= 0\n -inf <= lo <= 5\n fr free\n -2 <= bo <= 7\n"
            " -0.0000001 <= re <= 1000000000000000000000\n"
            "Binaries\n b\nGenerals\n i\nEnd");

  // Binaries only: an empty line before "End"; a maximizing model with a name.
  Model m2("knap", Sense::Maximize);
  VarRef c = m2.add_var("c", Vtype::Binary, std::nullopt);
  m2.set_objective(Expression::from_var(c) - 3.0);
  EXPECT_EQ(LpTranslator::build_string(m2),
            "\\ Model knap\n\\ Problem name: knap\n\nMaximize\n 1 c - 3\nSubject To\n\nBounds\n\nBinaries\n c\n\nEnd");

  // An inverted binary's name would not read back (and HiGHS would read a continuous "~b").
  Model m3;
  m3.set_objective(2.0 * ~m3.add_var("b", Vtype::Binary, std::nullopt));
  EXPECT_THROW(LpTranslator::build_string(m3), tessaro_error::TessaroError);
}

TEST(LpWriter, WrapsTheObjectiveAndTheNameListsAtEightyEightCharacters) {
  Model m;
  Expression objective(m.environment());
  for (int k = 0; k < 30; ++k) {
    char name[8];
    // The zero padding makes each name five characters long, which keeps the line lengths below
    // easy to work out.
    std::snprintf(name, sizeof name, "b%04d", k);
    objective += Expression::from_var(m.add_var(name, Vtype::Binary, std::nullopt));
  }
  m.set_objective(objective);
  const std::string text = LpTranslator::build_string(m);
  std::string names1, names2;
  for (int k = 0; k < 15; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "b%04d", k);
    names1 += (k ? " " : "") + std::string(name);
    std::snprintf(name, sizeof name, "b%04d", k + 15);
    names2 += (k ? " " : "") + std::string(name);
  }
  // Fifteen names of 5 characters and 14 blanks make 89, one more than the limit. The blank before
  // an item is not counted when deciding whether it fits: 14 names take 83, and 83 + 5 = 88 still
  // passes.
  ASSERT_EQ(names1.size(), 89u);
  // Only the first line of the list starts with a blank; the continuation line starts directly
  // with a name.
  EXPECT_NE(text.find("\nBinaries\n " + names1 + "\n" + names2 + "\n\nEnd"), std::string::npos) << text;
  // The objective: items "1 b0000", "+1 b0001", ... wrapped at 88, each line after one blank.
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> objective_lines;
  // Skips the header comments and stops once the "Minimize" line has been read, so the next line
  // is the first of the objective.
  for (std::getline(lines, line); line != "Minimize"; std::getline(lines, line)) {
  }
  while (std::getline(lines, line) && line != "Subject To") objective_lines.push_back(line);
  // An item such as "+1 b0001" counts 8 characters while wrapping, and the blank after the sign
  // comes later. Ten items fit on a line, so 30 items take three.
  ASSERT_EQ(objective_lines.size(), 3u);
  EXPECT_EQ(objective_lines[0].substr(0, 19), " 1 b0000 + 1 b0001 ");
  EXPECT_EQ(objective_lines[1].substr(0, 11), " + 1 b0010 ");

  const std::vector<std::string> items = {"aaaa", std::string(100, 'l'), "b", "c"};
  // An item longer than the width is not split. It gets a line of its own, and the short items
  // after it share a line again.
  EXPECT_EQ(wrap_terms(items, 88), (std::vector<std::string>{"aaaa", std::string(100, 'l'), "b c"}));
  // No items give no lines at all, not one empty line.
  EXPECT_EQ(wrap_terms({}, 88), std::vector<std::string>{});
}

TEST(LpWriter, Refusals) {
  const std::string kHigher = "translation error: cannot create an LP file from a model with higher order terms";
  const std::string kSpin = "translation error: LP files cannot contain variables of type SPIN";
  {
    Sample s;
    s.m.add_var("s", Vtype::Spin, std::nullopt);
    EXPECT_EQ(error_of([&] { LpTranslator::build_string(s.m); }), kSpin);
    s.m.set_objective(s.x * s.y * s.z);
    // The model now has both a Spin variable and a term of degree three, and the degree is what
    // gets reported, so that check comes first.
    EXPECT_EQ(error_of([&] { LpTranslator::build_string(s.m); }), kHigher);
  }
  {
    Sample s;
    s.m.constraints().add_constraint(Constraint(s.x * s.y * s.z, 1.0, Comparator::Le), "r");
    EXPECT_EQ(error_of([&] { LpTranslator::build_string(s.m); }), kHigher);
  }
  // These characters have a meaning of their own in LP text: a colon ends a row name, a backslash
  // starts a comment, and a line break ends the line.
  for (const std::string key : {"a:b", "a\\b", "a=b", "a\nb", "a\rb"}) {
    Sample s;
    s.m.constraints().file(key, Constraint(1.0 * s.x, 1.0, Comparator::Le));
    EXPECT_EQ(error_of([&] { LpTranslator::build_string(s.m); }),
              "translation error: cannot write the constraint name '" + key + "' to an LP file");
  }
  for (const double bad : {double{INFINITY}, -double{INFINITY}, double{NAN}, 1e308}) {
    Sample s;
    s.m.set_objective(bad * (s.x * s.y));  // 1e308 doubles to inf
    EXPECT_EQ(error_of([&] { LpTranslator::build_string(s.m); }),
              "translation error: cannot write the non-finite coefficient " + plain_text(bad == 1e308 ? INFINITY : bad) +
                  " to an LP file");
    Sample t;
    // Unlike the quadratic case above, constants are not doubled. So 1e308 can be written here,
    // while infinities and NaN are still refused.
    t.m.constraints().add_constraint(Constraint(Expression::from_var(t.x) + bad, 1.0, Comparator::Le), "r");
    t.m.set_objective(Expression(t.m.environment()) + bad);
    const std::string text = error_of([&] { LpTranslator::build_string(t.m); });
    if (bad == 1e308) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_EQ(text, "translation error: cannot write the non-finite coefficient " + plain_text(bad) + " to an LP file");
    }
  }
  // Bounds and right-hand sides keep their number words.
  Sample s;
  s.m.constraints().add_constraint(Constraint(1.0 * s.x, INFINITY, Comparator::Le), "r");
  EXPECT_NE(LpTranslator::build_string(s.m).find(" r: 1 x <= inf\n"), std::string::npos);
}

TEST(LpWriter, WritesFiles) {
  // mkdtemp replaces the X characters in place, so the template has to be a writable array and not
  // a pointer to a literal.
  char dir_template[] = "/tmp/lp_writer_XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string path = dir + "/model.lp";
  {
    std::ofstream old(path);
    // The old content is longer than the new text, so the comparison below would find leftover
    // characters if the file were not cut to its new length.
    old << std::string(1000, '#');
  }
  Sample s;
  s.m.set_objective(Expression::from_var(s.x));
  // Given a path, back_translate writes the file and returns no text; without one it returns the
  // text, which serves as the expected content below.
  EXPECT_FALSE(LpTranslator::back_translate(s.m, path).has_value());
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), *LpTranslator::back_translate(s.m));
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);

  // A text that cannot be built touches no file.
  s.m.add_var("s", Vtype::Spin, std::nullopt);
  const std::string untouched = dir + "/untouched.lp";
  EXPECT_NE(error_of([&] { LpTranslator::back_translate(s.m, untouched); }), "");
  EXPECT_NE(access(untouched.c_str(), F_OK), 0);

  EXPECT_EQ(error_of([&] { LpTranslator::write_file("x", dir + "/missing/model.lp"); }),
            "translation error: No such file or directory (os error 2)");
  EXPECT_EQ(error_of([&] { LpTranslator::write_file("x", dir); }), "translation error: Is a directory (os error 21)");
  // The explicit length keeps the NUL byte inside the string. A C path would end there and name
  // the file "a" instead.
  EXPECT_EQ(error_of([&] { LpTranslator::write_file("x", std::string("a\0b", 3)); }),
            "translation error: file name contained an unexpected NUL byte");
  // On Linux, /dev/full can be opened but refuses written data for lack of space. With a text this
  // short the failure may show only when buffers are flushed, so it has to be noticed there too.
  // Systems without the device skip the check.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_EQ(error_of([&] { LpTranslator::write_file("x", "/dev/full"); }),
              "translation error: No space left on device (os error 28)");
  }
  // The file has to go first, since rmdir removes empty directories only.
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

TEST(LpWriter, FormatsExpressions) {
  Sample s;
  const Expression e = 1.5 * (s.x * s.y) + 3.0 * s.x - 2.0 * s.y + 4.0;
  const VarRef vars[] = {s.z, s.x};
  // The given variables only add missing ones: z gets a zero term, x is already there and is not
  // repeated, and y is written although it is not in the list. The last argument selects the
  // objective's form with "/ 2" and doubled coefficients.
  EXPECT_EQ(format_lp_expression(e, std::span<const VarRef>(vars), true), " [ 3 x * y ] / 2 + 3 x - 2 y + 0 z + 4");
  EXPECT_EQ(format_lp_expression(e, std::nullopt, false), "[ 1.5 x * y ] + 3 x - 2 y + 4");
  EXPECT_EQ(format_lp_expression(-1.0 * s.x - 5.0, std::nullopt, false), "- 1 x - 5");
  EXPECT_EQ(format_lp_expression(Expression(s.m.environment()), std::nullopt, true), "");
  // A zero coefficient writes nothing.
  Expression zero(s.m.environment());
  // Adding 1 and then -1 to the variable with id 0 brings the coefficient of x back to 0, possibly
  // with the term still stored, and the writer has to skip it either way.
  zero.add_linear(0, 1.0);
  zero.add_linear(0, -1.0);
  EXPECT_EQ(format_lp_expression(zero + 0.0 * s.y, std::nullopt, false), "");
}

}  // namespace

namespace {

// Writes 300 generated models, reads them back and compares name, sense, variables, bounds and
// values. Fixed seeds for the models and the points make a failure repeatable.
TEST(LpTranslator, RandomModelsRoundTrip) {
  std::mt19937_64 rng(5);
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    const Model original = lp_testing::random_lp_model(seed, false);
    const std::string first = LpTranslator::build_string(original);
    const Model read = LpTranslator::translate(first);
    const std::string second = LpTranslator::build_string(read);
    // The second text is the one that must reproduce itself, not the first. Reading numbers the
    // variables by name, so the order of terms may change once and is stable from then on.
    ASSERT_EQ(LpTranslator::build_string(LpTranslator::translate(second)), second) << first;

    ASSERT_EQ(read.name(), original.name());
    // The reader takes the sense from an objective section with content only.
    if (!original.objective().is_constant() || original.objective().offset() != 0.0) {
      ASSERT_EQ(read.sense(), original.sense()) << first;
    }
    // A real variable's Unbounded lower side is written "-inf <= " and reads back as -inf.
    for (const VarRef& var : original.vars()) {
      // Looked up by name, because ids may differ between the two models.
      const VarRef back = read.var(var.name());
      EXPECT_EQ(back.vtype(), var.vtype()) << seed;
      EXPECT_EQ(bound_sides(back.bounds()), bound_sides(var.bounds())) << seed << " " << var.name();
    }
    ASSERT_EQ(read.constraints().size(), original.constraints().size());
    std::map<std::string, double> point;
    for (int k = 0; k < 20; ++k) {
      for (const VarRef& var : original.environment().vars()) {
        // The points ignore types and bounds. They need not be feasible, since they serve to
        // compare the values of the two models' expressions.
        point[var.name()] = std::uniform_real_distribution<double>(-3.0, 3.0)(rng);
      }
      expect_same_model_values(original, read, point, std::to_string(seed));
    }
  }
}

}  // namespace

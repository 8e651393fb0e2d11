// The LP reader and its expression tokenizer. Records are compared through a compact text:
// "max" for a maximizing sense, "name=...", "obj: ...", one "row ..." per row, the bounds, the
// general and binary names and every name met, each part only when it is not empty. In token
// lists a Number is "#" and its plain text, an Ident its text, a term token its sign, its number
// so and its name, as its three tokens would be.
#include "translate/lp/reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "error_of.hpp"
#include "types/excerpt.hpp"
#include "types/number_text.hpp"

namespace {

using tessaro_translate::lp::LpToken;
using tessaro_translate::lp::ParsedLp;
using tessaro_translate::lp::ParsedLpBounds;
using tessaro_translate::lp::read_lp;
using tessaro_translate::lp::tokenize_lp_expression;

// `name_of(k)` is the text of name number k.
template <typename NameOf>
std::string tokens_text(const std::vector<LpToken>& tokens, const NameOf& name_of) {
  static const char* const kSymbols[] = {"", "", "+", "-", "*", "^", "(", ")"};
  std::string out;
  for (const LpToken& token : tokens) {
    if (!out.empty()) out += ' ';
    if (token.kind == LpToken::Kind::PlusTerm || token.kind == LpToken::Kind::MinusTerm) {
      out += token.kind == LpToken::Kind::PlusTerm ? "+ #" : "- #";
      out += tessaro_types::plain_text(token.number) + ' ' + name_of(token.name);
    } else if (token.kind == LpToken::Kind::Number) {
      out += '#' + tessaro_types::plain_text(token.number);
    } else if (token.kind == LpToken::Kind::Ident) {
      out += name_of(token.name);
    } else {
      out += kSymbols[static_cast<int>(token.kind)];
    }
  }
  return out;
}

template <typename Set>
std::string sorted_words(const Set& set) {
  std::vector<std::string> words(set.begin(), set.end());
  std::sort(words.begin(), words.end());
  std::string out;
  for (const auto& word : words) out += ' ' + word;
  return out;
}

std::string describe(const ParsedLp& lp) {
  const auto name_of = [&](std::uint32_t k) { return lp.names.at(k).text; };
  std::vector<std::string> parts;
  if (lp.sense == tessaro_types::Sense::Maximize) parts.push_back("max");
  if (lp.name) parts.push_back("name=" + *lp.name);
  if (!lp.objective.empty()) parts.push_back("obj: " + tokens_text(lp.objective, name_of));
  for (const auto& row : lp.rows) {
    parts.push_back("row " + (row.name ? *row.name + ": " : "") + tokens_text(row.tokens, name_of) + " " +
                    std::string(tessaro_types::to_string(row.comparator)) + " " + tessaro_types::plain_text(row.rhs));
  }
  std::vector<std::string> bounds, generals, binaries, names;
  for (const auto& [name, given, general, binary] : lp.names) {
    names.push_back(name);
    if (general) generals.push_back(name);
    if (binary) binaries.push_back(name);
    if (!given) continue;
    const ParsedLpBounds& entry = *given;
    const auto side = [](const std::optional<double>& v) { return v ? tessaro_types::plain_text(*v) : "_"; };
    bounds.push_back(name + "[" + side(entry.lower) + "," + side(entry.upper) + (entry.free ? ",free]" : "]"));
  }
  if (!bounds.empty()) parts.push_back("bounds" + sorted_words(bounds));
  if (!generals.empty()) parts.push_back("gen" + sorted_words(generals));
  if (!binaries.empty()) parts.push_back("bin" + sorted_words(binaries));
  if (!names.empty()) parts.push_back("names" + sorted_words(names));
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : " | ") + part;
  return out;
}

// The record's text, or "error: " and the error's message.
std::string read_outcome(std::string_view text) {
  std::string outcome;
  const std::string error = outcome_of([&] { outcome = describe(read_lp(text)); });
  return error.empty() ? outcome : "error: " + error;
}

std::string tokenize_outcome(std::string_view text) {
  std::string outcome;
  const std::string error = outcome_of([&] {
    tessaro_core::NameNumbering names;
    const std::vector<LpToken> tokens = tokenize_lp_expression(text, names);
    outcome = tokens_text(tokens, [&](std::uint32_t k) { return names.name(k); });
  });
  return error.empty() ? outcome : "error: " + error;
}

struct Case {
  std::string text;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_outcome(text), expected) << text;
}

const std::string kMultiple =
    "error: translation error: Multiple objectives found in LP file. Only a single objective is supported.";

TEST(LpReader, Sections) {
  check({
      {"", ""},
      {"\\ a comment\n   \n\\ another: x\n", ""},
      // Before the first section only comments, blank lines and an objective on its header line.
      {"x + y\nMinimize\n x\nEnd", "error: translation error: Unexpected content before first section: x + y"},
      {"Minimise\n x\nEnd", "error: translation error: Unexpected content before first section: Minimise"},
      {"max: 3x + 2y;\n", "error: translation error: Unexpected content before first section: max: 3x + 2y;"},
      {"Maximize\n obj: 2 x\n + 3 y\nSubject To\n c1: x + y <= 4\nEnd",
       "max | obj: #2 x + #3 y | row c1: x + y <= 4 | names x y"},
      // The first objective header gives the sense, also to an empty objective.
      {"Maximize\nSubject To\n c: x <= 1\nEnd", "max | row c: x <= 1 | names x"},
      {"Maximize\nMinimize\n x\nEnd", "obj: x | names x"},
      {"Minimize\n obj: x\nMinimize\nMaximize\nEnd", "obj: x | names x"},
      {"Minimize\n obj: x + y\n obj2: z\nEnd", kMultiple},
      {"Minimize\n obj: x\nMaximize\n y\nEnd", kMultiple},
      {"Minimize\n obj: x\nSubject To\n c: x >= 1\nMaximize\n obj2: y\nEnd", kMultiple},
      {"Minimize\n x\nSubject To\n c1: x <= 1", "error: translation error: unexpected rest in LP file: \n c1: x <= 1"},
      {"Minimize\n x", "error: translation error: unexpected rest in LP file:   x"},
      // A row waiting for its operator at the end of the text is part of the rest.
      {"Minimize\n x\nSubject To\n c1: x +", "error: translation error: unexpected rest in LP file:   c1: x +"},
      {"Minimize\n x\nSubject To\n c1: x <= 1\n c2: y", "error: translation error: unexpected rest in LP file: \n c1: x <= 1  c2: y"},
      {"Maximize\n", "max"},
      {"Minimize\r\n x \\ cost\r\n\\Problem name: knapsack \r\nEnd\r\n garbage [[[", "name=knapsack | obj: x | names x"},
      // The writer's own line gives the rest of the line; another comment the text between its colons.
      {"\\ Problem name: a:b\nMinimize\n x\nEnd", "name=a:b | obj: x | names x"},
      {"\\Problem name: a:b\nMinimize\n x\nEnd", "name=a | obj: x | names x"},
      {"\\ Model Problem name\n\\ Problem name: \nEnd", "name="},
      {"\\ problem name: first\n\\ PROBLEM NAME:second\nEnd", "name=second"},
      {"\\ PROBLEM NAME\nEnd", "error: translation error: Invalid problem name comment: \\ PROBLEM NAME"},
      // Headers compare as upper-cased keywords.
      {"\u017fubject to\n c: x <= 1\nend", "row c: x <= 1 | names x"},
      // The blank carried from the first header stays in the rest.
      {"\ufb06\n c: x <= 1\n\u0435nd", "error: translation error: unexpected rest in LP file:  \n c: x <= 1  \u0435nd"},
      {"m\u0131n\u0131m\u0131ze\n x\nEND", "obj: x | names x"},
      // The words of a header may stand apart by any white space.
      {"Minimize\n x\nSubject  To\nEnd", "obj: x | names x"},
      {"Minimize\n x\nsuch\t\u3000that\n c: x <= 1\nlazy   constraints\nEnd", "obj: x | row c: x <= 1 | names x"},
      {"Minimize\n x\nSubject To now\nEnd", "obj: x Subject To now | names Subject To now x"},
      // Before the first section, an objective keyword and more: the objective's first line.
      {"Minimize obj: x\nEnd", "obj: x | names x"},
      {"Minimize 3 a + 2 b + 0.5 c\nSubject To\nc1: a + b + c >= 2\nEnd",
       "obj: #3 a + #2 b + #0.5 c | row c1: a + b + c >= 2 | names a b c"},
      {"\\ a model\nmaximum\t2 x\n + y\nst\n c: x + y <= 1\nEnd", "max | obj: #2 x + y | row c: x + y <= 1 | names x y"},
      {"MAX obj: x\n obj2: y\nEnd", kMultiple},
      {"Minimize: x\nEnd", "error: translation error: Unexpected content before first section: Minimize: x"},
      // Inside a section such a line is content: in the constraints a row.
      {"Minimize\n x\nSubject To\n min + x >= 2\nEnd", "obj: x | row min + x >= 2 | names min x"},
      {"subject to\n c: x <= 1\nEnd", "row c: x <= 1 | names x"},
      {"such that\n c: x <= 1\ns.t.\n d: y >= 2\nEnd", "row c: x <= 1 | row d: y >= 2 | names x y"},
      // Unsupported sections, semi-continuous ones among them, pass only when empty.
      {"SOS\nsos\nEnd", ""},
      {"SOS\n s1: x:1\nEnd", "error: translation error: Unsupported section 's1: x:1'"},
      {"Scenario\n x \\ cut\nEnd", "error: translation error: Unsupported section 'x'"},
      {"Subject To\n c: x <= 1\nSCENARIOS\nEnd",
       "error: translation error: Invalid RHS value ' 1  SCENARIOS' for constraint 'c: x <= 1  SCENARIOS'"},
      {"Minimize\n x\nGeneral\n x\nsemi\nEnd", "obj: x | gen x | names x"},
      {"semi\n y\nEnd", "error: translation error: Unsupported section 'y'"},
      {"Semi-Continuous\n y\nEnd", "error: translation error: Unsupported section 'y'"},
      {"SEMIS\n y\nEnd", "error: translation error: Unsupported section 'y'"},
      {"General\n x y\n z\nGenerals\nBinary\n b\n x\nIntegers\n w\nEnd", "gen w x y z | bin b x | names b w x y z"},
      // "INTEGER" opens the generals, as "INTEGERS" does: its names are no binaries.
      {"Binary\n x1 x2\ninteger\n n1 n2\nEnd", "gen n1 n2 | bin x1 x2 | names n1 n2 x1 x2"},
  });
}

TEST(LpReader, Rows) {
  check({
      {"st\n c1: 2 x + 3 y >= 4\nEnd", "row c1: #2 x + #3 y >= 4 | names x y"},
      {"st\n : x = 1\n x - y == -2.5\nEnd", "row : x == 1 | row x - y == -2.5 | names x y"},
      {"st\n c1: x\n + y\n <= 2\nEnd", "row c1: x + y <= 2 | names x y"},
      {"st\n c1: x + y <=\nEnd", "error: translation error: Invalid RHS value '' for constraint 'c1: x + y <='"},
      {"st\n c1: x + y <=\n 5\n c2: y >= 1\nEnd",
       "error: translation error: Invalid RHS value '' for constraint 'c1: x + y <='"},
      // A pending line left at the header is glued to the last complete row.
      {"st\n c1: x + y <=\n 5\nEnd", "row c1: x + y <= 5 | names x y"},
      {"st\n c1: x <= 1\n y\nEnd", "error: translation error: Invalid RHS value ' 1  y' for constraint 'c1: x <= 1  y'"},
      {"st\n x + y\nEnd", "error: translation error: No comparison operator found in constraint: x + y"},
      {"st\n c1: x <= 1 <= 2\n c2: y <= 3\nEnd",
       "error: translation error: Invalid RHS value ' 1 <= 2 c2: y <= 3' for constraint 'c1: x <= 1 <= 2 c2: y <= 3'"},
      {"st\n x =< 5\nEnd", "error: translation error: Invalid RHS value '< 5' for constraint 'x =< 5'"},
      {"st\n x => 5\nEnd", "error: translation error: Invalid RHS value '> 5' for constraint 'x => 5'"},
      {"st\n c: x < 1\n d: y > -inf\n e: z = +1e3\nEnd", "row c: x <= 1 | row d: y >= -inf | row e: z == 1000 | names x y z"},
      // "===" holds "==" once, so the row is complete and splits at its "==".
      {"st\n c: x === 1\nEnd", "error: translation error: Invalid RHS value '= 1' for constraint 'c: x === 1'"},
      {"st\n c: x ==== 1\n d: y <= 2\nEnd",
       "error: translation error: Invalid RHS value '== 1 d: y <= 2' for constraint 'c: x ==== 1 d: y <= 2'"},
      {"st\n c: 3\tx <= 1\nEnd", "error: translation error: Unexpected character: \t"},
      {"st\n c: x <= 1 \\ x <= 2\nEnd", "row c: x <= 1 | names x"},
  });
}

// A "*" stands between two factors; one first, last, or next to a sign or a bracket's end is
// refused, quoting the row or the objective.
TEST(LpReader, StarsBetweenTwoFactors) {
  const std::string refused = "error: translation error: '*' without a factor on each side: ";
  check({
      {"Minimize\n obj: 2 x * y - o *\nEnd", refused + "2 x * y - o *"},
      {"Minimize\n - o * + 3 y\nEnd", refused + "- o * + 3 y"},
      {"Minimize\n * o\nEnd", refused + "* o"},
      {"Minimize\n [ o * ] / 2\nEnd", refused + "[ o * ] / 2"},
      {"Minimize\n [ * o ] / 2\nEnd", refused + "[ * o ] / 2"},
      {"Minimize\n 2 * * x\nEnd", refused + "2 * * x"},
      {"Minimize\n ( x * ) + y\nEnd", refused + "( x * ) + y"},
      {"Minimize\n x - * y\nEnd", refused + "x - * y"},
      // A name that holds "*" and "\\": the "\\" starts a comment, and a "*" is left last.
      {"Minimize\n obj: - o*\\-1e\n + 2 y\nEnd", refused + "- o* + 2 y"},
      {"st\n c1: - o*\\-1e >= 2\n + x >= 2\nEnd", refused + "c1: - o* + x >= 2"},
      {"st\n c1: x + o * >= 2\nEnd", refused + "c1: x + o * >= 2"},
      {"st\n * x <= 1\nEnd", refused + "* x <= 1"},
      // Between two factors: numbers, names, a power, a bracket or a group.
      {"Minimize\n - 2 o * 3 y + 2 * x * y\nEnd", "obj: - #2 o * #3 y + #2 * x * y | names o x y"},
      {"Minimize\n x ^ 2 * y + [ x * y ] / 2 * 3 + ( x ) * ( y )\nEnd",
       "obj: x ^ #2 * y + ( #0.5 * ( x * y ) ) * #3 + ( x ) * ( y ) | names x y"},
  });
}

// Rows are read as they complete, yet fail as their section read at its end would: a bad row's
// error waits for the section's end, so a bad comment after it fails first, and a text without
// "END" fails for its rest, whose quote starts with the blanks of the sections before.
TEST(LpReader, RowsFailAtTheEndOfTheirSection) {
  check({
      {"st\n c1: x <= 1\n c2: x <= y\n c3: z >= 2\n\\ Problem name bad\nEnd",
       "error: translation error: Invalid problem name comment: \\ Problem name bad"},
      {"st\n c1: x <= 1\n c2: x <= y\n c3: z >= 2\n",
       "error: translation error: unexpected rest in LP file:  \n c1: x <= 1\n c2: x <= y\n c3: z >= 2"},
      {"st\n c1: x <= 1\n c2: x <= y\n c3: z\n + w\nBounds\n x <= 1\nEnd",
       "error: translation error: Invalid RHS value ' y  c3: z + w' for constraint 'c2: x <= y  c3: z + w'"},
      {"st\n c1: x +\n y <= 1\n c2: z\n + w", "error: translation error: unexpected rest in LP file:  \n c1: x + y <= 1  c2: z + w"},
  });
  std::string rows;
  for (int k = 0; k < 300; ++k) rows += " c" + std::to_string(k) + ": x\n + y <= " + std::to_string(k) + "\n";
  for (const std::size_t headers : {0, 150, 300}) {
    std::string text;
    for (std::size_t k = 0; k < headers; ++k) text += "Minimize\n";
    text += "st\n" + rows;
    EXPECT_EQ(read_outcome(text + "End").substr(0, 40), "row c0: x + y <= 0 | row c1: x + y <= 1 ") << headers;
    // The buffer of the whole text that the message quotes: a blank for each section that ended
    // empty, then each row on a line of its own, its lines joined by blanks, then the rest.
    std::string buffer(headers + 1, ' ');
    for (int k = 0; k < 300; ++k) buffer += "\n c" + std::to_string(k) + ": x + y <= " + std::to_string(k);
    buffer += "  x";
    EXPECT_EQ(read_outcome(text + " x\n"), "error: translation error: unexpected rest in LP file: " +
                                                tessaro_types::excerpt(buffer)) << headers;
  }
}

TEST(LpReader, Bounds) {
  check({
      {"Bounds\n 0 <= x <= 5\n y <= 5\n z >= -5\n w = 3\n v >= -inf\n u <= +Infinity\nEnd",
       "bounds u[_,inf] v[-inf,_] w[3,3] x[0,5] y[_,5] z[-5,_] | names u v w x y z"},
      {"Bounds\n x free\n z Free\n y  FREE \\ comment\nEnd", "bounds x[_,_,free] y[_,_,free] z[_,_,free] | names x y z"},
      // A side that is no number, and a line that is more or other than a name and "free".
      {"Bounds\n u <= abc\nEnd", "error: translation error: unexpected bounds entry: u <= abc"},
      {"Bounds\n v => 1\nEnd", "error: translation error: unexpected bounds entry: v => 1"},
      {"Bounds\n x >= 2 x\nEnd", "error: translation error: unexpected bounds entry: x >= 2 x"},
      {"Bounds\n 1 <= x <= 5D+02\nEnd", "error: translation error: unexpected bounds entry: 1 <= x <= 5D+02"},
      {"Bounds\n y <= x <= 1\nEnd", "error: translation error: unexpected bounds entry: y <= x <= 1"},
      {"Bounds\n w = z\nEnd", "error: translation error: unexpected bounds entry: w = z"},
      {"Bounds\n FREE y\nEnd", "error: translation error: unexpected bounds entry: FREE y"},
      {"Bounds\n x free y\nEnd", "error: translation error: unexpected bounds entry: x free y"},
      {"Bounds\n x y free\nEnd", "error: translation error: unexpected bounds entry: x y free"},
      {"Bounds\n free\nEnd", "error: translation error: unexpected bounds entry: free"},
      {"Bounds\n x >= 1\n x <= 2\n y <= 2\n y free\n z free\n z <= 4\nEnd",
       "bounds x[1,2] y[_,_,free] z[_,4,free] | names x y z"},
      {"Bounds\n x free\n 0 <= x <= 1\n y free\n y = 2\nEnd", "bounds x[0,1] y[2,2] | names x y"},
      // Bounds written number first, and names that hold "free".
      {"Bounds\n 0 <= k\n -inf <= w\n 5 >= x\n 3 = v\n 3 <= 4\nEnd",
       "bounds 3[_,4] k[0,_] v[3,3] w[-inf,_] x[_,5] | names 3 k v w x"},
      {"Bounds\n freezer <= 4\n 0 <= x_free\nEnd", "bounds freezer[_,4] x_free[0,_] | names freezer x_free"},
      {"Bounds\n freezer2\nEnd", "error: translation error: unexpected bounds entry: freezer2"},
      {"Bounds\n x == 1\nEnd", "error: translation error: invalid bounds with '3' parts, expected '2': x == 1"},
      {"Bounds\n x >= 1 >= 2\nEnd", "error: translation error: invalid bounds with '3' parts, expected '2': x >= 1 >= 2"},
      {"Bounds\n 1 <= x <= 2 <= 3\nEnd",
       "error: translation error: invalid bounds with '4' parts, expected '2' or '3': 1 <= x <= 2 <= 3"},
      {"Bounds\n x 5\nEnd", "error: translation error: unexpected bounds entry: x 5"},
  });
}

TEST(LpReader, Numbers) {
  check({
      {"Minimize\n 3e-07 w\nEnd", "obj: #0.0000003 w | names w"},
      {"Minimize\n +2.9999999999999999e-07 w\nEnd", "obj: + #0.0000003 w | names w"},
      // An exponent glued to the digits belongs to the number, with or without a sign.
      {"Minimize\n 1e5 + 2 e5 + 3 ex + 2e + 2E+07 x + 1.5e-3 y + 5.e-1 z\nEnd",
       "obj: #100000 + #2 e5 + #3 ex + #2 e + #20000000 x + #0.0015 y + #0.5 z | names e e5 ex x y z"},
      {"Minimize\n 2e3 x + 2E3y + 1e0e1\nEnd", "obj: #2000 x + #2000 y + #1 e1 | names e1 x y"},
      {"Minimize\n 1e+ x\nEnd", "obj: #1 e + x | names e x"},
      {"Minimize\n 2e3.5 x\nEnd", "error: translation error: Invalid number: 2e3.5"},
      // "D" is no exponent letter.
      {"Minimize\n 1.5D+02 x\nEnd", "obj: #1.5 D + #2 x | names D x"},
      {"Minimize\n 1.2.3 x\nEnd", "error: translation error: Invalid number: 1.2.3"},
      {"Minimize\n . x\nEnd", "error: translation error: Invalid number: ."},
      {"Minimize\n 2 ^ 3 x ^ 2 + .5 x\nEnd", "obj: #2 ^ #3 x ^ #2 + #0.5 x | names x"},
  });
}

TEST(LpReader, Names) {
  check({
      {"Minimize\n x0,0 + x_(1,_2) + x(1) + x(2)\nEnd", "obj: x0,0 + x_(1,_2) + x(1) + x(2) | names x(1) x(2) x0,0 x_(1,_2)"},
      {"Minimize\n 2 (x + y) + x (y) + (z)w\nEnd", "obj: #2 ( x + y ) + x ( y ) + ( z ) w | names w x y z"},
      {"Minimize\n a(b(c) + d((e),f)g) + h(i + j) k\nEnd",
       "obj: a ( b(c) + d((e),f)g ) + h ( i + j ) k | names a b(c) d((e),f)g h i j k"},
      // A "(" that nothing closes is refused rather than dropped with what follows it.
      {"Minimize\n a(b(c) + d((e),f)g) + h(i + j k\nEnd", "error: translation error: Unclosed parenthesis: (i + j k"},
      {"Minimize\n (x(1)) + y()\nEnd", "obj: ( x(1) ) + y() | names x(1) y()"},
      // A "(" that no name takes in is a parenthesis, and parentheses do not nest.
      {"Minimize\n a(b(c) + d((e),f)g + h(i + j(k\nEnd", "error: translation error: Unexpected character: ("},
      {"Minimize\n x(1)) + y()\nEnd", "error: translation error: Unexpected character: )"},
      {"Minimize\n \u00e9t\u00e9\u00b2 + \u00aa1 + \u0394x\u2081\nEnd",
       "obj: \u00e9t\u00e9\u00b2 + \u00aa1 + \u0394x\u2081 | names \u00aa1 \u00e9t\u00e9\u00b2 \u0394x\u2081"},
      {"Minimize\n _x\nEnd", "error: translation error: Unexpected character: _"},
      {"Minimize\n , x\nEnd", "error: translation error: Unexpected character: ,"},
      {"Minimize\n \u00b2x\nEnd", "error: translation error: Unexpected character: \u00b2"},
      {"Minimize\n x\u200by\nEnd", "error: translation error: Unexpected character: \u200b"},
      // "." or "[" right after a name would be part of it for other readers: refused.
      {"Minimize\n x.1 + y\nEnd", "error: translation error: Invalid name: x.1"},
      {"Minimize\n 2 x_1.5\nEnd", "error: translation error: Invalid name: x_1.5"},
      {"Minimize\n x[1] + x[2]\nEnd", "error: translation error: Invalid name: x[1]"},
      {"Minimize\n x(1).y*z\nEnd", "error: translation error: Invalid name: x(1).y"},
      {"Subject To\n c: 2 [ x[1] * y ] <= 1\nEnd", "error: translation error: Invalid name: x[1]"},
      // With a blank between, as before: a number and a bracket.
      {"Minimize\n x .5 + x [ y ]\nEnd", "obj: x #0.5 + x ( y ) | names x y"},
  });
}

TEST(LpReader, Tokenizer) {
  const std::pair<std::string, std::string> cases[] = {
      {"[ x * y ] / 2", "( #0.5 * ( x * y ) )"},
      {"[ x * y ]", "( x * y )"},
      {"[x]/2.0 y", "( #0.5 * ( x ) ) y"},
      {"[x] / 2e0", "( #0.5 * ( x ) )"},
      {"[x]/20", "error: translation error: Unexpected character: /"},
      {"[x]/2.5", "error: translation error: Unexpected character: /"},
      {"[x]\u3000/\u30002 y", "( #0.5 * ( x ) ) y"},
      {"[x] / 4", "error: translation error: Unexpected character: /"},
      {"[ a [ b ] c", "( a ( b ) ) c"},
      {"[ a [ b [ c", "( a ( b ( c ) ) )"},
      {"[", "( )"},
      // Parentheses do not nest, and each ")" or "]" closes an open "(".
      {"( x ] ( y )", "( x ) ( y )"},
      {"( x + y", "error: translation error: Unclosed parenthesis: ( x + y"},
      {"]", "error: translation error: Unexpected character: ]"},
      {"x ) y", "error: translation error: Unexpected character: )"},
      {"( x ) ) y", "error: translation error: Unexpected character: )"},
      {"[ x ] )", "error: translation error: Unexpected character: )"},
      {"[ x ) ]", "error: translation error: Unexpected character: )"},
      {"2 ( a ( b ) + c )", "error: translation error: Unexpected character: ("},
      {"[ ( a ) + b ] / 2", "error: translation error: Unexpected character: ("},
      {"2 ( a [ b ] + c )", "error: translation error: Unexpected character: ["},
      {"2 [x", "#2 ( x )"},
      {"[ 1.2.3 ] x", "error: translation error: Invalid number: 1.2.3"},
      {"x(", "error: translation error: Unclosed parenthesis: ("},
      {"2 x( + 1 y", "error: translation error: Unclosed parenthesis: ( + 1 y"},
      {"x \xff", "error: translation error: Unexpected character: \ufffd"},
      {"x\xe3\x80", "error: translation error: Unexpected character: \ufffd"},
      {"x\n", "error: translation error: Unexpected character: \n"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(tokenize_outcome(text), expected) << text;
}

// Truncated and corrupted texts give a record or a Translation error.
TEST(LpReader, CorruptedTexts) {
  check({
      {"Minimize\n [\nSubject To\n c: x <= 1\nEnd", "obj: ( ) | row c: x <= 1 | names x"},
      {"Minimize\n [\nSubject To\n c: (x <= 1\nEnd", "error: translation error: Unclosed parenthesis: (x"},
      {"\\ Problem name: \xff:\n\xff\nBounds\n \xe2\x80 free\n x\xc3 <= 1\nEnd",
       "error: translation error: Unexpected content before first section: \xff"},
      {"\\ Problem name: \xff:\nBounds\n \xe2\x80 free\n x\xc3 <= 1\nEnd",
       "name=\xff: | bounds x\xc3[_,1] \xe2\x80[_,_,free] | names x\xc3 \xe2\x80"},
      {"Minimize\n x\xc3\nEnd", "error: translation error: Unexpected character: \ufffd"},
      {"Subject To\n c: x <= 1\xe3\x80\x80\nEnd", "row c: x <= 1 | names x"},
      {"Subject To\n c: x <= 1\xe3\x80\nEnd",
       "error: translation error: Invalid RHS value ' 1\xe3\x80' for constraint 'c: x <= 1\xe3\x80'"},
      {"Minimize\n obj:\n obj2:\nEnd", kMultiple},
      {"Minimize\n obj:\nEnd", ""},
      {std::string("Minimize\n x\0\nEnd", 16), "error: translation error: Unexpected character: " + std::string(1, '\0')},
  });
}

// Texts pieced together from fragments of LP text and stray bytes: each gives a record or a
// Translation error.
TEST(LpReader, PiecedTogetherTexts) {
  const std::string_view fragments[] = {
      "Minimize", "Maximize", "Subject To", "Bounds", "General", "Binary", "SOS", "semi", "End", "\\ Problem name: p",
      "\\", "obj:", "c1:", ":", "x", "y_(1,2)", "x0,0", "(", ")", "[", "]", "/ 2", "/", "^", "*", "+", "-", "<=", ">=",
      "=", "==", "<", ">", "=<", "free", "2", "1.5", "1e-3", "2e5", "1.2.3", ".", "inf", "-inf", "nan", "\t", "\r",
      "\xff", "\xe3\x80", "\xc2\xa0", "\u3000", "\u017f", "\ufb06", "\u00b2", std::string_view("\0", 1)};
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(fragments) - 1);
  std::uniform_int_distribution<int> separator(0, 5);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int i = 0, count = 1 + round % 40; i < count; ++i) {
      text += fragments[pick(rng)];
      text += "  \n\n"[separator(rng) % 4];
    }
    const std::string outcome = read_outcome(text);
    if (outcome.rfind("error: ", 0) == 0) {
      EXPECT_EQ(outcome.rfind("error: translation error: ", 0), 0u) << text;
    }
  }
}

// Deep nesting and long runs read in linear time without recursion.
TEST(LpReader, DeepAndLongTexts) {
  constexpr std::size_t kDepth = 100000;
  tessaro_core::NameNumbering names;
  const auto brackets = tokenize_lp_expression(std::string(kDepth, '['), names);
  ASSERT_EQ(brackets.size(), 2 * kDepth);
  EXPECT_EQ(brackets.front().kind, LpToken::Kind::LParen);
  EXPECT_EQ(brackets.back().kind, LpToken::Kind::RParen);

  EXPECT_EQ(tokenize_outcome("x" + std::string(kDepth, '(')), "error: translation error: Unexpected character: (");
  std::string nested;
  for (std::size_t i = 0; i < kDepth; ++i) nested += "a(";
  EXPECT_EQ(tokenize_outcome(nested), "error: translation error: Unexpected character: (");
  std::string closed = nested + "b" + std::string(kDepth, ')');
  const auto one = tokenize_lp_expression(closed, names);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(names.name(one[0].name), closed);

  EXPECT_EQ(read_outcome("Minimize\n" + std::string(kDepth, '[') + "\nEnd").size(), 5 + 4 * kDepth - 1);
  std::string headers;
  for (std::size_t i = 0; i < kDepth; ++i) headers += "Minimize\n";
  EXPECT_EQ(read_outcome(headers + " x\nEnd"), "obj: x | names x");
  // The rest, 100001 blanks and "x", is quoted by its first 200 characters.
  EXPECT_EQ(read_outcome(headers + " x"), "error: translation error: unexpected rest in LP file: " +
                                              std::string(200, ' ') + "\u2026");
  EXPECT_EQ(read_outcome("Bounds\n" + std::string(kDepth, '[') + " free\nEnd").size(),
            std::string("bounds [_,_,free] | names ").size() + 2 * kDepth);
}

TEST(LpReader, RowOfAMillionTermsOverManyLines) {
  std::string text = "Subject To\n c:";
  for (int line = 0; line < 100000; ++line) {
    text += "\n";
    for (int term = 0; term < 10; ++term) text += " + 2 x" + std::to_string((line * 10 + term) % 1000);
  }
  text += "\n <= 1\nEnd\n";
  const ParsedLp lp = read_lp(text);
  ASSERT_EQ(lp.rows.size(), 1u);
  // Each "+ 2 x..." is one term token.
  EXPECT_EQ(lp.rows[0].tokens.size(), 1000000u);
  EXPECT_EQ(lp.names.size(), 1000u);
  EXPECT_EQ(lp.rows[0].rhs, 1.0);
}

// Each identifier token names its name by its number among the record's names, numbered in the
// order first met (the objective before the rows, then bounds and listed names).
TEST(LpReader, IdentifiersCarryTheNumbersOfTheirNames) {
  const ParsedLp lp = read_lp("Minimize\n obj: 2 b + a\nSubject To\n c1: a + c + b <= 1\nBounds\n d <= 4\n"
                              "Generals\n c e\nEnd\n");
  std::vector<std::string> names;
  for (const auto& entry : lp.names) names.push_back(entry.text);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c", "d", "e"}));
  std::vector<std::string> identifiers;
  for (const auto* tokens : {&lp.objective, &lp.rows.at(0).tokens}) {
    for (const LpToken& token : *tokens) {
      if (token.kind == LpToken::Kind::Ident) identifiers.push_back(lp.names.at(token.name).text);
    }
  }
  EXPECT_EQ(identifiers, (std::vector<std::string>{"b", "a", "a", "c", "b"}));
  EXPECT_TRUE(lp.names[2].general);
  EXPECT_FALSE(lp.names[2].bounds.has_value());
  EXPECT_EQ(lp.names[3].bounds, (ParsedLpBounds{std::nullopt, 4.0}));
}

}  // namespace

#include "translate/lp/writer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "core/constraint_collection.hpp"
#include "error/error.hpp"
#include "io/signed_terms.hpp"
#include "translate/lp/reader.hpp"
#include "translate/lp/token.hpp"
#include "translate/term_variables.hpp"
#include "translate/written_names.hpp"
#include "types/number_text.hpp"
#include "types/text_case.hpp"
#include "types/text_cursor.hpp"
#include "types/white_space.hpp"
#include "util/huge_pages.hpp"

namespace tessaro_translate::lp {

using tessaro_core::ArcEnv;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::TermView;
using tessaro_core::VarId;
using tessaro_core::VarRef;
using tessaro_core::Variable;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_io::written_negative;
using tessaro_types::TextCursor;
using tessaro_types::Vtype;
using tessaro_types::write_plain;

namespace {

constexpr std::size_t kWidth = 88;

[[noreturn]] void fail(std::string text) { throw TessaroError(ErrorKind::Translation, std::move(text)); }

[[noreturn]] void fail_spin() { fail("LP files cannot contain variables of type SPIN"); }

void check_finite(double value) { check_finite_coefficient(value, "LP"); }

// The section that a reader which takes a header from the first words of a line, as HiGHS does,
// opens at `line` (whatever follows on the line is read as that section's content): the section of
// the first word, or of the first two words ("subject to", "such that"), in any letter case; none
// when they are no keyword. "st." is a keyword there too.
std::optional<LpSection> leading_header(std::string_view line) {
  std::string_view rest = line;
  const std::string_view first = tessaro_types::next_word(rest);
  if (!may_start_lp_header(first)) return std::nullopt;
  if (const auto section = lp_header(first)) return section;
  if (first.size() <= tessaro_types::longest_upper_case_source(3) && tessaro_types::upper_case(first) == "ST.") {
    return LpSection::Constraints;
  }
  const std::string_view second = tessaro_types::next_word(rest);
  if (second.empty()) return std::nullopt;
  const auto pair = lp_header(line.substr(0, static_cast<std::size_t>(second.data() + second.size() - line.data())));
  return pair == LpSection::Constraints ? pair : std::nullopt;
}

bool lists_names(std::optional<LpSection> section) {
  return section == LpSection::Generals || section == LpSection::Binaries || section == LpSection::SemiContinuous;
}

bool is_header_name(std::string_view name) { return lp_keywords().contains(name); }

// Whether the key's first word is the first of a header of two words in any letter case, and its
// second starts with the header's second and goes on ("such thatx", "subject to1").
bool glues_header(std::string_view key) {
  std::string_view rest = key;
  const std::string_view first = tessaro_types::next_word(rest);
  const std::string_view second = tessaro_types::next_word(rest);
  if (second.empty() || !lp_header_pairs().begins_pair(first)) return false;
  for (std::size_t size = 1; size < second.size(); ++size) {
    if (lp_header_pairs().is_pair(first, second.substr(0, size))) return true;
  }
  return false;
}

// Why a key of several words reads as another row, or none: a header of two words ("such that",
// which SCIP reads as the header, reading another row), a word of it that SCIP and Gurobi take for
// a section header ("end x"), a start that Gurobi reads as the header of the constraints section
// glued to a name ("such thatx"), or first words that readers which take a header from the start of
// a line (HiGHS) read as that header ("subject to x"); failing these, its white space, which CPLEX
// drops ("Plant A" reads "PlantA").
[[noreturn]] void refuse_words(const std::string& key) {
  constexpr std::string_view kWhat = "constraint name";
  if (lp_header_pairs().contains(key)) {
    refuse_name(kWhat, key, "LP", "it is a section header to SCIP, which reads another row, and to HiGHS",
                "MPS files carry it");
  }
  std::string_view words = key;
  for (std::string_view word; !(word = tessaro_types::next_word(words)).empty();) {
    if (is_header_name(word)) refuse_name(kWhat, key, "LP", "SCIP and Gurobi take a word of it for a section header", {});
  }
  if (glues_header(key)) {
    refuse_name(kWhat, key, "LP", {},
                "it starts with the header of the constraints section, which Gurobi reads as such, reading the row "
                "under the rest of the name; MPS files carry it");
  }
  if (leading_header(key + ":") == LpSection::Constraints) {
    refuse_name(kWhat, key, "LP", {},
                "its first words are the header of the constraints section to readers that take a header from the "
                "start of a line (HiGHS), which read the row under the rest of the name");
  }
  refuse_name(kWhat, key, "LP", "CPLEX drops the white space in it, HiGHS and SCIP refuse it", {});
}

// A key that reads back as another row, or not at all: one that holds a character the row's syntax
// takes (":", "\\", "=", a line break) or that ends in white space, which the reader trims; one
// longer than a reader keeps; one of several words (see refuse_words); one that holds a character
// that readers read as a comparator or sign, or a control character.
void check_row_key(const std::string& key) {
  // Most keys are of printable ASCII characters that none of the checks below looks for (a
  // non-ASCII one may be white space).
  constexpr std::array<bool, 128> kPlain = [] {
    std::array<bool, 128> plain{};
    for (unsigned char c = 0x21; c < 0x7f; ++c) plain[c] = true;
    for (const char c : std::string_view(":\\=")) plain[static_cast<unsigned char>(c)] = false;
    for (const char c : kLpRowMisread) plain[static_cast<unsigned char>(c)] = false;
    return plain;
  }();
  bool plain = !key.empty() && key.size() <= kLongestLpName && key.back() != '[';
  for (const char c : key) plain &= static_cast<unsigned char>(c) < 0x80 && kPlain[static_cast<unsigned char>(c)];
  if (plain) return;
  constexpr std::string_view kWhat = "constraint name";
  const bool trimmed = tessaro_types::trim_white_space(key).size() != key.size();
  if (key.find_first_of(":\\=\n\r") != std::string::npos || trimmed) throw unwritable_name(kWhat, key, "LP");
  // Gurobi cuts a key of 255 characters or more and may read the rest as a variable.
  if (key.size() > kLongestLpName) {
    refuse_name(kWhat, key, "LP", "Gurobi cuts constraint names of 255 characters or more", {});
  }
  // SCIP reads a key that ends in "[" as a name and the start of a group of products ("a!3[").
  if (key.ends_with('[')) {
    refuse_name(kWhat, key, "LP", {}, "SCIP reads the bracket at its end as the start of products; MPS files carry it");
  }
  if (!is_one_word(key)) refuse_words(key);
  if (key.find_first_of(kLpRowMisread) != std::string::npos) {
    refuse_name(kWhat, key, "LP", "CPLEX, Xpress and SCIP read a '<', '>', '+' or '-' in it as part of the row",
                "MPS files carry it");
  }
  check_control_characters(kWhat, key, "LP");
}

// SCIP reads the row " c[a:  >= 1", of no term, as a row over new variables: a "[" that no "]"
// closes in the key of a row of no term.
void check_termless_row_key(std::string_view key) {
  const std::size_t open = key.rfind('[');
  if (open == std::string_view::npos || key.find(']', open) != std::string_view::npos) return;
  refuse_name("constraint name", key, "LP", {},
              "SCIP reads a '[' that no ']' closes in the name of a row of no term as the start of products; MPS "
              "files carry it");
}

// Whether CPLEX may read the variable name as the exponent of the coefficient before it: "e" or
// "E" alone or followed by a digit. " 3 e + 1 y" is 30 y, " 3 E3y + 1 y" 3001 y, and " 2 y + 1 e99"
// in an objective 2 y + 1e99 (in a row CPLEX refuses "e99", which reads as a constant there).
bool reads_as_exponent(std::string_view name) noexcept {
  return !name.empty() && (name[0] == 'e' || name[0] == 'E') && (name.size() == 1 || (name[1] >= '0' && name[1] <= '9'));
}

// A variable name that a reader reads as another model: a section keyword that readers take for a
// header wherever it stands, one longer than CPLEX keeps, one that CPLEX reads as an exponent, one
// with a control character; and one that this reader would not read back as one name: one whose
// parentheses it would read as such ("x(", "a)b"), and that of an inverted binary variable ("~b",
// which HiGHS reads as a continuous variable of that name, not as 1 - b).
void check_variable_name(std::string_view name) {
  constexpr std::string_view kWhat = "variable name";
  if (is_header_name(name)) {
    refuse_name(kWhat, name, "LP", "readers take it for a section header wherever it stands", "MPS files carry it");
  }
  if (name.size() > kLongestLpName) {
    refuse_name(kWhat, name, "LP", "CPLEX cuts variable names of 255 characters or more", {});
  }
  if (reads_as_exponent(name)) {
    refuse_name(kWhat, name, "LP", "CPLEX reads it as the exponent of the coefficient before it", "MPS files carry it");
  }
  if (is_lp_name(name) && is_printable_ascii(name)) return;
  check_control_characters(kWhat, name, "LP");
  if (is_lp_name(name)) return;
  refuse_name(kWhat, name, "LP", {},
              name.starts_with('~') ? "the LP reader would not read it back as one name"
                                    : "the LP reader would not read it back as one name; MPS files carry it");
}

// The text of one expression: "[", the quadratic terms, "]" (or "] / 2" in the objective), the
// linear terms, the constant, the items after single blanks: "[ 3 x * y - 2 y * z ] + 4 x - 5".
// The first term of each group shows its sign only when negative; the linear group joins the
// quadratic one by its first term's sign. In the objective the items are wrapped at kWidth,
// each line after a blank, the width counted in the items' compact form, without the blank after
// a sign ("[", "3 x * y", "-2 y * z", "]", "+", "4 x", "-5"), so a line of text may be longer;
// where a line ends between the two groups, the "+" that joins them stays at its end.
class ExpressionWriter {
 public:
  // `checked`: how many of the variables' numbers have had their names checked, kept by the
  // caller from expression to expression.
  ExpressionWriter(TextCursor& cursor, TermVariables& variables, std::uint32_t& checked, bool objective)
      : cursor_(cursor), variables_(variables), checked_(checked), objective_(objective) {}

  // `constant`: whether the expression's constant is written (a row's goes to its right-hand side).
  void write(const Expression& expression, std::span<const VarRef> fillers, bool constant = true) {
    check_terms(expression);
    if (quadratic_ != 0) write_quadratic(expression);
    write_linear(expression);
    write_fillers(fillers);
    if (constant && expression.offset() != 0.0) put_constant(expression.offset());
    // The names the text shows, each once when first numbered.
    for (; checked_ < variables_.size(); ++checked_) check_variable_name(variables_.name(checked_));
  }
  // Whether the text shows a term.
  bool wrote() const noexcept { return started_; }

 private:
  void check_terms(const Expression& expression);
  void write_quadratic(const Expression& expression);
  void write_linear(const Expression& expression);
  void write_fillers(std::span<const VarRef> fillers);
  void put_constant(double constant);
  void put_blank(bool broke);
  void put_item(std::string_view text);
  void put_term(double coefficient, bool leading);
  void put_sign(double coefficient) { cursor_.append(written_negative(coefficient) ? " - " : " + "); }
  void put_body() {
    cursor_.append(body_);
    body_.clear();
  }
  bool join_groups(double coefficient, bool leading, std::size_t width);
  bool breaks(std::size_t width) const noexcept { return objective_ && started_ && kWidth < line_ + width; }
  void advance(std::size_t width, bool broke) noexcept {
    line_ = broke || !started_ ? width : line_ + 1 + width;
    started_ = true;
  }
  double coefficient(const TermView& term) const { return objective_ && term.ids.size() == 2 ? term.bias * 2.0 : term.bias; }

  TextCursor& cursor_;
  TermVariables& variables_;
  std::uint32_t& checked_;
  bool objective_;
  std::size_t quadratic_ = 0;
  std::vector<bool> seen_;  // by variable number: a term shows it
  std::string body_;        // the term being written: its magnitude and names
  bool started_ = false;
  bool join_ = false;  // the linear group still has to be joined to the quadratic one
  std::size_t line_ = 0;  // the compact width of the current line
};

// The refusals in the order of the terms, before anything is written.
void ExpressionWriter::check_terms(const Expression& expression) {
  const ArcEnv& env = expression.env();
  const auto see = [&](VarId id) {
    const std::uint32_t number = variables_.number(env, id);
    if (!objective_) return;
    if (number >= seen_.size()) seen_.resize(std::size_t{number} + 1, false);
    seen_[number] = true;
  };
  expression.for_each_item([&](const TermView& term) {
    if (term.ids.size() > 2) fail("cannot create an LP file from a model with higher order terms");
    check_finite(coefficient(term));
    for (const VarId id : term.ids) see(id);
    quadratic_ += term.ids.size() == 2;
    return true;
  });
}

void ExpressionWriter::write_quadratic(const Expression& expression) {
  const ArcEnv& env = expression.env();
  put_item("[");
  bool leading = true;
  expression.for_each_item([&](const TermView& term) {
    if (term.ids.size() != 2) return true;
    const double c = coefficient(term);
    tessaro_io::append_magnitude(body_, c);
    body_ += ' ';
    body_ += variables_.name_of(env, term.ids[0]);
    body_ += " * ";
    body_ += variables_.name_of(env, term.ids[1]);
    put_term(c, leading);
    leading = false;
    return true;
  });
  put_item(objective_ ? "] / 2" : "]");
  join_ = true;
}

void ExpressionWriter::write_linear(const Expression& expression) {
  const ArcEnv& env = expression.env();
  bool leading = true;
  expression.for_each_item([&](const TermView& term) {
    if (term.ids.size() != 1) return true;
    tessaro_io::append_magnitude(body_, term.bias);
    body_ += ' ';
    body_ += variables_.name_of(env, term.ids[0]);
    put_term(term.bias, leading);
    leading = false;
    return true;
  });
}

// "+ 0 name" for each variable no term shows.
void ExpressionWriter::write_fillers(std::span<const VarRef> fillers) {
  for (const VarRef& var : fillers) {
    const std::uint32_t number = variables_.number(var);
    if (number < seen_.size() && seen_[number]) continue;
    body_ += "0 ";
    body_ += variables_.name(number);
    put_term(0.0, false);
  }
}

// "+ 5" or "- 5"; one that begins a row (which holds no other term) keeps its sign too.
void ExpressionWriter::put_constant(double constant) {
  if (!objective_ && !started_) {
    cursor_.append(written_negative(constant) ? "- " : "+ ");
    tessaro_io::append_magnitude(body_, constant);
    put_body();
    started_ = true;
    return;
  }
  join_ = false;  // the "+" joins the linear terms only
  tessaro_io::append_magnitude(body_, constant);
  put_term(constant, false);
}

// What comes before an item that does not start with its sign's blank: a line break and the
// blank that starts the line, or the blank between items (every line of the objective starts
// with one, a row's text does not).
void ExpressionWriter::put_blank(bool broke) {
  if (broke) {
    cursor_.append("\n ");
  } else if (started_ || objective_) {
    cursor_.append(' ');
  }
}

void ExpressionWriter::put_item(std::string_view text) {
  const bool broke = breaks(text.size());
  put_blank(broke);
  cursor_.append(text);
  advance(text.size(), broke);
}

// The term in `body_` after its sign: a leading term shows only a minus ("- "), another one
// " + " or " - ".
void ExpressionWriter::put_term(double coefficient, bool leading) {
  const bool negative = written_negative(coefficient);
  const std::size_t width = body_.size() + (leading ? negative : 1);
  if (join_ && join_groups(coefficient, leading, width)) return;
  const bool broke = breaks(width);
  if (!leading) {
    if (broke) cursor_.append('\n');
    put_sign(coefficient);
  } else {
    put_blank(broke);
    if (negative) cursor_.append("- ");
  }
  advance(width, broke);
  put_body();
}

// The "+" between the groups counts as an item of its own; on the line of the first linear term
// the term's sign stands for it, so says true when it wrote the term. A term that shows its own
// sign (a negative one, or one after others: the objective's "+ 0" terms) takes the place of the
// "+" on the line where the term stands, so that no two signs stand side by side.
bool ExpressionWriter::join_groups(double coefficient, bool leading, std::size_t width) {
  join_ = false;
  const bool broke = breaks(1);
  advance(1, broke);
  const bool fits = !breaks(width);
  if (fits || !leading || written_negative(coefficient)) {
    if (broke || !fits) cursor_.append('\n');
    put_sign(coefficient);
    advance(width, !fits);
    put_body();
    return true;
  }
  cursor_.append(broke ? "\n +" : " +");
  return false;
}

// What the sections read besides the model: its variables, numbered by name as the terms show
// them, and those of the left-hand sides in the order the terms show them, which the objective
// lists and the types section starts from.
struct Gathered {
  explicit Gathered(const Model& model)
      : model(model), variables(model.environment()), constraint_vars(variables.used_by_constraints(model)) {}

  const Model& model;
  TermVariables variables;
  std::vector<VarRef> constraint_vars;
  std::uint32_t checked_names = 0;  // the numbers of `variables` whose names were checked
};

// Room for about what the text takes (a term, a constraint, a variable's bound and type lines),
// reserved at once so that a long text is neither moved as it grows nor faulted in page by page.
std::size_t text_room(const Model& model) {
  std::size_t size = 24 * model.objective().linear_store().size() + 4096;
  for (const auto& entry : model.constraints()) size += 24 * (entry.second.lhs().linear_store().size() + 1);
  return size + 48 * model.environment().num_variables();
}

void write_head(Gathered& g, TextCursor& cursor) {
  check_model_name(g.model.name(), "LP");
  cursor.append("\\ Model ");
  cursor.append(g.model.name());
  cursor.append("\n\\ Problem name: ");
  cursor.append(g.model.name());
  cursor.append("\n\n");
  cursor.append(g.model.sense() == tessaro_types::Sense::Minimize ? "Minimize\n" : "Maximize\n");
}

// Every variable of the constraints shows in the objective, with 0 when its terms lack it.
void write_objective(Gathered& g, TextCursor& cursor) {
  ExpressionWriter(cursor, g.variables, g.checked_names, true).write(g.model.objective(), g.constraint_vars);
  cursor.append('\n');
}

// " key: lhs <= rhs", one line each; a left-hand side's constant c moves to the right-hand side,
// written rhs - c.
void write_constraints(Gathered& g, TextCursor& cursor) {
  cursor.append("Subject To\n");
  bool first = true;
  for (const auto& [key, constraint] : g.model.constraints()) {
    check_row_key(key);
    if (!first) cursor.append('\n');
    first = false;
    cursor.append(' ');
    cursor.append(key);
    cursor.append(": ");
    ExpressionWriter lhs(cursor, g.variables, g.checked_names, false);
    lhs.write(constraint.lhs(), {}, false);
    if (!lhs.wrote()) check_termless_row_key(key);
    const double rhs = written_rhs(key, constraint.rhs(), constraint.lhs().offset(), "LP");
    switch (constraint.comparator()) {
      case tessaro_types::Comparator::Eq: cursor.append(" = "); break;
      case tessaro_types::Comparator::Le: cursor.append(" <= "); break;
      case tessaro_types::Comparator::Ge: cursor.append(" >= "); break;
    }
    cursor.append_number(write_plain, rhs);
  }
  cursor.append('\n');
}

// A bound's number; an infinite one with its sign ("+inf", "-inf"), as every reader takes it.
void append_bound(TextCursor& cursor, double value) {
  if (std::isinf(value) && value > 0) {
    cursor.append("+inf");
  } else {
    cursor.append_number(write_plain, value);
  }
}

void write_bounds_line(const Variable& variable, TextCursor& cursor) {
  cursor.append(' ');
  const std::string_view name = variable.name.view();
  const auto& [lower, upper] = variable.bounds;
  check_bound_numbers(name, variable.bounds, "LP");
  const bool has_lower = writes_lower(lower);
  const bool has_upper = writes_upper(upper);
  // A variable with an upper bound is written with its lower side too ("x <= 5" alone reads back
  // with the lower bound 0). SCIP reads " nan >= 3" as a variable "3", this module "3 <= nan" as
  // one: a name that reads as a number stands between its two bounds, infinite where it has none.
  if (has_upper || lp_number_words().contains(name)) {
    if (has_lower) {
      append_bound(cursor, lower.value());
    } else {
      cursor.append("-inf");
    }
    cursor.append(" <= ");
    cursor.append(name);
    cursor.append(" <= ");
    append_bound(cursor, has_upper ? upper.value() : std::numeric_limits<double>::infinity());
    return;
  }
  // A line of HiGHS's that starts with a keyword name is read in the keyword's section: "gen free"
  // would list "free" under the generals, "st >= 3" make a row 0 >= 3. Such a name is put after
  // its bound, which both readers take the other way round ("-inf <= gen", "3 <= st").
  if (!has_lower) {
    if (lists_names(leading_header(name))) {
      cursor.append("-inf <= ");
      cursor.append(name);
    } else {
      cursor.append(name);
      cursor.append(" free");
    }
  } else if (leading_header(name) == LpSection::Constraints) {
    append_bound(cursor, lower.value());
    cursor.append(" <= ");
    cursor.append(name);
  } else {
    cursor.append(name);
    cursor.append(" >= ");
    append_bound(cursor, lower.value());
  }
}

// Every integer and real variable of the environment, used or not, its name checked as every name
// the file lists: here those the terms did not show (and number), as a variable used nowhere.
void write_bounds(Gathered& g, TextCursor& cursor) {
  cursor.append("Bounds\n");
  bool first = true;
  for (const auto& [id, variable] : g.variables.model_env().vars()) {
    if (variable.vtype == Vtype::Binary || variable.vtype == Vtype::InvertedBinary) continue;
    if (variable.vtype == Vtype::Spin) fail_spin();
    if (!g.variables.numbered(g.model.environment(), id)) check_variable_name(variable.name.view());
    if (!first) cursor.append('\n');
    first = false;
    write_bounds_line(variable, cursor);
  }
  cursor.append('\n');
}

// Whether HiGHS, which takes a header from the first word of a line, reads a line of names that
// stands in `section` as content of another section, or of this one without its first name: the
// first word opens a section that lists names (the generals, binaries, semi-continuous), and is not
// listed again on the line, or it opens the bounds section and a name "free" could make the rest a
// bounds line ("bounds x free").
class TypeLineTest {
 public:
  TypeLineTest(LpSection section, const std::vector<std::string>& names) : section_(section) {
    for (const std::string& name : names) free_named_ |= name.size() == 4 && tessaro_types::upper_case(name) == "FREE";
  }

  bool misread(std::string_view line) const {
    const auto header = leading_header(line);
    if (header == LpSection::Bounds) return free_named_;
    if (!lists_names(header)) return false;
    std::string_view rest = line;
    const std::string_view first = tessaro_types::next_word(rest);
    if (header != section_) return true;
    for (std::string_view word; !(word = tessaro_types::next_word(rest)).empty();) {
      if (word == first) return false;
    }
    return true;
  }
  LpSection section() const noexcept { return section_; }

 private:
  LpSection section_;
  bool free_named_ = false;
};

// The names wrapped at kWidth so that every line starts with a name that HiGHS takes for no
// header: the first such name leads, the others keep their order, and a name HiGHS would take
// for a header is never put at the start of a line (a line may grow longer for it). When every
// name is such a name, one line led by a keyword of the section itself, listed twice ("gen gen
// integer"), which HiGHS reads as the section's header again followed by all the names; none
// when there is no such name either.
std::vector<std::string> lines_led_by_names(const std::vector<std::string>& names, const TypeLineTest& test) {
  const auto lead =
      std::find_if(names.begin(), names.end(), [&](const std::string& name) { return !test.misread(name); });
  std::vector<std::string> lines;
  if (lead == names.end()) {
    for (const std::string& name : names) {
      if (leading_header(name) != test.section()) continue;
      std::string line = name;
      for (const std::string& other : names) line += ' ' + other;
      lines.push_back(std::move(line));
      break;
    }
    return lines;
  }
  std::string line = *lead;
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (it == lead) continue;
    if (kWidth < line.size() + it->size() && !test.misread(*it)) {
      lines.push_back(std::move(line));
      line = *it;
      continue;
    }
    line += ' ';
    line += *it;
  }
  lines.push_back(std::move(line));
  return lines;
}

[[noreturn]] void refuse_type_line(std::string_view name) {
  tessaro_error::TessaroError error =
      unwritable_name("variable name", name, "LP", "its line of the type section reads as a section header");
  error.add_note("MPS files carry it");
  throw error;
}

// Whether a reader takes a line of a type section for a header as a whole: this module's reader a
// line whose words are a keyword, CPLEX a line of one of its words alone (lp_lone_line_words).
bool reads_as_header(const std::string& line) { return is_lp_header(line) || lp_lone_line_words().contains(line); }

// The lines of a type section: the names wrapped at kWidth, laid out so that neither this module's
// reader nor HiGHS takes a line for a section header. This reader takes a line for one when its
// words are a keyword (a name such as "bin" or "end" alone, or "subject" and "to" together), CPLEX
// one of "ints" or "pwl" alone: such a line is joined to the next one, the last to the one before; a section of one keyword name lists
// it twice ("end end"), one of the two words of a keyword lists them the other way round ("to
// subject"). HiGHS takes a line's first word for a header (see TypeLineTest): such lines are laid
// out anew by lines_led_by_names. A layout that still reads as a header is refused, naming the
// variable.
std::vector<std::string> type_lines(LpSection section, const std::vector<std::string>& names) {
  const TypeLineTest test(section, names);
  const auto misread = [&](const std::string& line) { return test.misread(line); };
  std::vector<std::string> lines = wrap_terms(names, kWidth);
  if (std::any_of(lines.begin(), lines.end(), misread)) {
    lines = lines_led_by_names(names, test);
    if (lines.empty()) refuse_type_line(names[0]);
  }
  for (std::size_t i = 0; i < lines.size() && lines.size() > 1;) {
    if (!reads_as_header(lines[i])) {
      ++i;
      continue;
    }
    if (i + 1 == lines.size()) --i;
    lines[i] += ' ';
    lines[i] += lines[i + 1];
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
  if (lines.size() == 1 && reads_as_header(lines[0])) {
    lines[0] = names.size() == 1 ? names[0] + ' ' + names[0] : names[1] + ' ' + names[0];
    if (names.size() > 2 || reads_as_header(lines[0])) refuse_type_line(names[0]);
  }
  for (const std::string& line : lines) {
    if (misread(line)) {
      std::string_view rest = line;
      refuse_type_line(tessaro_types::next_word(rest));
    }
  }
  return lines;
}

// The first of two names side by side on the lines, or across a line break, that make a header of
// two words (lp_header_pairs: SCIP takes it for a header wherever the two stand side by side); empty
// when there are none.
std::string_view keyword_pair(const std::vector<std::string>& lines) {
  std::string_view previous;
  for (const std::string& line : lines) {
    std::string_view rest = line;
    for (std::string_view word; !(word = tessaro_types::next_word(rest)).empty(); previous = word) {
      if (!previous.empty() && lp_header_pairs().is_pair(previous, word)) return previous;
    }
  }
  return {};
}

void write_names(std::string_view header, LpSection section, const std::vector<std::string>& names,
                 TextCursor& cursor) {
  cursor.append(header);
  bool first = true;
  const auto first_word = [](const std::string& name) { return lp_header_pairs().begins_pair(name); };
  std::vector<std::string> lines = type_lines(section, names);
  if (std::any_of(names.begin(), names.end(), first_word) && !keyword_pair(lines).empty()) {
    // The first words of such keywords last: each is followed by another such word or by none.
    std::vector<std::string> ordered = names;
    std::stable_partition(ordered.begin(), ordered.end(), [&](const std::string& name) { return !first_word(name); });
    lines = type_lines(section, ordered);
    if (const std::string_view pair = keyword_pair(lines); !pair.empty()) refuse_type_line(pair);
  }
  for (const std::string& line : lines) {
    if (!first) cursor.append('\n');
    first = false;
    cursor.append(line);
  }
}

// The binary and the integer variables the model uses, each found through its handle.
void write_types(Gathered& g, TextCursor& cursor) {
  std::vector<std::string> binaries;
  std::vector<std::string> generals;
  for (const VarRef& var : g.variables.used_by_model(g.model, g.constraint_vars)) {
    const Variable& variable = g.variables.variable(var);
    if (variable.vtype == Vtype::Binary && !g.variables.numbered(var.env(), var.id())) {
      check_variable_name(variable.name.view());
    }
    switch (variable.vtype) {
      case Vtype::Binary: binaries.push_back(variable.name.str()); break;
      case Vtype::Integer: generals.push_back(variable.name.str()); break;
      case Vtype::Spin: fail_spin();
      case Vtype::InvertedBinary:
      case Vtype::Real: break;
    }
  }
  if (!binaries.empty()) {
    write_names("Binaries\n ", LpSection::Binaries, binaries, cursor);
    cursor.append('\n');
  }
  if (!generals.empty()) write_names("Generals\n ", LpSection::Generals, generals, cursor);
  cursor.append('\n');
}

}  // namespace

std::vector<std::string> wrap_terms(std::span<const std::string> items, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& item : items) {
    if (!line.empty() && width < line.size() + item.size()) {
      lines.push_back(std::move(line));
      line = item;
      continue;
    }
    if (!line.empty()) line += ' ';
    line += item;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string format_lp_expression(const Expression& expression, std::optional<std::span<const VarRef>> vars,
                                 bool objective) {
  TermVariables variables(expression.env());
  std::uint32_t checked = 0;
  std::string text;
  {
    TextCursor cursor(text);
    ExpressionWriter(cursor, variables, checked, objective).write(expression, vars.value_or(std::span<const VarRef>()));
  }
  return text;
}

// The text, one section after the other; every refusal comes in the order of the sections.
std::string build_lp_string(const Model& model) {
  std::string out;
  out.reserve(text_room(model));
  tessaro_util::prefer_huge_pages(out.data(), out.capacity());
  {
    TextCursor cursor(out);
    Gathered gathered(model);
    for (const auto section : {write_head, write_objective, write_constraints, write_bounds, write_types}) {
      section(gathered, cursor);
    }
    cursor.append("End");
  }
  return out;
}

}  // namespace tessaro_translate::lp

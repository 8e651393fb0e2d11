#include "translate/lp/writer.hpp"

#include <cmath>
#include <string_view>

#include "core/constraint_collection.hpp"
#include "error/error.hpp"
#include "io/signed_terms.hpp"
#include "translate/term_variables.hpp"
#include "types/excerpt.hpp"
#include "types/number_text.hpp"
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
using tessaro_types::append_plain;
using tessaro_types::Vtype;

namespace {

constexpr std::size_t kWidth = 88;

[[noreturn]] void fail(std::string text) { throw TessaroError(ErrorKind::Translation, std::move(text)); }

[[noreturn]] void fail_spin() { fail("LP files cannot contain variables of type SPIN"); }

void check_finite(double value) {
  if (std::isfinite(value)) return;
  std::string text = "cannot write the non-finite coefficient ";
  append_plain(text, value);
  fail(text + " to an LP file");
}

// A key that reads back as another row, or not at all.
void check_row_key(const std::string& key) {
  if (key.find_first_of(":\\=\n\r") != std::string::npos) {
    fail("cannot write the constraint name '" + tessaro_types::excerpt(key) + "' to an LP file");
  }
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
  ExpressionWriter(std::string& out, TermVariables& variables, bool objective)
      : out_(out), variables_(variables), objective_(objective) {}

  void write(const Expression& expression, std::span<const VarRef> fillers) {
    check_terms(expression);
    if (quadratic_ != 0) write_quadratic(expression);
    write_linear(expression);
    write_fillers(fillers);
    if (expression.offset() != 0.0) put_constant(expression.offset());
  }

 private:
  void check_terms(const Expression& expression);
  void write_quadratic(const Expression& expression);
  void write_linear(const Expression& expression);
  void write_fillers(std::span<const VarRef> fillers);
  void put_constant(double constant);
  void put_blank(bool broke);
  void put_item(std::string_view text);
  void put_term(double coefficient, bool leading);
  bool join_groups(double coefficient, bool leading, std::size_t width);
  bool breaks(std::size_t width) const noexcept { return objective_ && started_ && kWidth < line_ + width; }
  void advance(std::size_t width, bool broke) noexcept {
    line_ = broke || !started_ ? width : line_ + 1 + width;
    started_ = true;
  }
  double coefficient(const TermView& term) const { return objective_ && term.ids.size() == 2 ? term.bias * 2.0 : term.bias; }

  std::string& out_;
  TermVariables& variables_;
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
    out_ += written_negative(constant) ? "- " : "+ ";
    tessaro_io::append_magnitude(out_, constant);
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
    out_ += "\n ";
  } else if (started_ || objective_) {
    out_ += ' ';
  }
}

void ExpressionWriter::put_item(std::string_view text) {
  const bool broke = breaks(text.size());
  put_blank(broke);
  out_ += text;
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
    if (broke) out_ += '\n';
    tessaro_io::append_sign(out_, coefficient);
  } else {
    put_blank(broke);
    if (negative) out_ += "- ";
  }
  advance(width, broke);
  out_ += body_;
  body_.clear();
}

// The "+" between the groups counts as an item of its own; on the line of the first linear term
// the term's sign stands for it, so says true when it wrote the term.
bool ExpressionWriter::join_groups(double coefficient, bool leading, std::size_t width) {
  join_ = false;
  const bool broke = breaks(1);
  advance(1, broke);
  if (leading && !breaks(width)) {
    if (broke) out_ += '\n';
    tessaro_io::append_sign(out_, coefficient);
    advance(width, false);
    out_ += body_;
    body_.clear();
    return true;
  }
  out_ += broke ? "\n +" : " +";
  return false;
}

// The text, one section after the other; every refusal comes in the order of the sections.
class LpWriter {
 public:
  explicit LpWriter(const Model& model) : model_(model), variables_(model.environment()) {}

  std::string write() && {
    reserve();
    write_head();
    write_objective();
    write_constraints();
    write_bounds();
    write_types();
    out_ += "End";
    return std::move(out_);
  }

 private:
  void reserve();
  void write_head();
  void write_objective();
  void write_constraints();
  void write_bounds();
  void write_bounds_line(const Variable& variable);
  void write_types();
  void write_names(std::string_view section, const std::vector<std::string>& names);

  const Model& model_;
  TermVariables variables_;
  std::vector<VarRef> constraint_vars_;  // those of the left-hand sides, in the order the terms show them
  std::string out_;
};

// Room for about what the text takes (a term, a constraint, a variable's bound and type lines),
// reserved at once so that a long text is neither moved as it grows nor faulted in page by page.
void LpWriter::reserve() {
  std::size_t size = 24 * model_.objective().linear_store().size() + 4096;
  for (const auto& entry : model_.constraints()) size += 24 * (entry.second.lhs().linear_store().size() + 1);
  size += 48 * model_.environment().num_variables();
  out_.reserve(size);
  tessaro_util::prefer_huge_pages(out_.data(), out_.capacity());
}

void LpWriter::write_head() {
  out_ += "\\ Model " + model_.name() + "\n\\ Problem name: " + model_.name() + "\n\n";
  out_ += model_.sense() == tessaro_types::Sense::Minimize ? "Minimize\n" : "Maximize\n";
}

// Every variable of the constraints shows in the objective, with 0 when its terms lack it.
void LpWriter::write_objective() {
  constraint_vars_ = variables_.used_by_constraints(model_);
  ExpressionWriter(out_, variables_, true).write(model_.objective(), constraint_vars_);
  out_ += '\n';
}

// " key: lhs <= rhs", one line each.
void LpWriter::write_constraints() {
  out_ += "Subject To\n";
  bool first = true;
  for (const auto& [key, constraint] : model_.constraints()) {
    check_row_key(key);
    if (!first) out_ += '\n';
    first = false;
    out_ += ' ';
    out_ += key;
    out_ += ": ";
    ExpressionWriter(out_, variables_, false).write(constraint.lhs(), {});
    switch (constraint.comparator()) {
      case tessaro_types::Comparator::Eq: out_ += " = "; break;
      case tessaro_types::Comparator::Le: out_ += " <= "; break;
      case tessaro_types::Comparator::Ge: out_ += " >= "; break;
    }
    append_plain(out_, constraint.rhs());
  }
  out_ += '\n';
}

// Every integer and real variable of the environment, used or not.
void LpWriter::write_bounds() {
  out_ += "Bounds\n";
  bool first = true;
  for (const auto& [id, variable] : variables_.model_env().vars()) {
    if (variable.vtype == Vtype::Binary || variable.vtype == Vtype::InvertedBinary) continue;
    if (variable.vtype == Vtype::Spin) fail_spin();
    if (!first) out_ += '\n';
    first = false;
    write_bounds_line(variable);
  }
  out_ += '\n';
}

void LpWriter::write_bounds_line(const Variable& variable) {
  out_ += ' ';
  const std::string& name = variable.name.str();
  const auto& [lower, upper] = variable.bounds;
  if (!lower.is_bounded() && !upper.is_bounded()) {
    out_ += name + " free";
  } else if (!lower.is_bounded()) {
    // Written with its lower side: "x <= 5" alone reads back with the lower bound 0.
    out_ += "-inf <= " + name + " <= ";
    append_plain(out_, upper.value());
  } else if (!upper.is_bounded()) {
    out_ += name + " >= ";
    append_plain(out_, lower.value());
  } else {
    append_plain(out_, lower.value());
    out_ += " <= " + name + " <= ";
    append_plain(out_, upper.value());
  }
}

// The binary and the integer variables the model uses, each found through its handle.
void LpWriter::write_types() {
  std::vector<std::string> binaries;
  std::vector<std::string> generals;
  for (const VarRef& var : variables_.used_by_model(model_, constraint_vars_)) {
    const Variable& variable = variables_.variable(var);
    switch (variable.vtype) {
      case Vtype::Binary: binaries.push_back(variable.name.str()); break;
      case Vtype::Integer: generals.push_back(variable.name.str()); break;
      case Vtype::Spin: fail_spin();
      case Vtype::InvertedBinary:
      case Vtype::Real: break;
    }
  }
  if (!binaries.empty()) {
    write_names("Binaries\n ", binaries);
    out_ += '\n';
  }
  if (!generals.empty()) write_names("Generals\n ", generals);
  out_ += '\n';
}

void LpWriter::write_names(std::string_view section, const std::vector<std::string>& names) {
  out_ += section;
  bool first = true;
  for (const std::string& line : wrap_terms(names, kWidth)) {
    if (!first) out_ += '\n';
    first = false;
    out_ += line;
  }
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
  std::string text;
  ExpressionWriter(text, variables, objective).write(expression, vars.value_or(std::span<const VarRef>()));
  return text;
}

std::string build_lp_string(const Model& model) { return LpWriter(model).write(); }

}  // namespace tessaro_translate::lp

// The LP-like listing of a model, wrapped at 80 columns, and its one-line debug text.
#include "error/debug_quote.hpp"
#include "error/error.hpp"
#include "io/format.hpp"
#include "types/number_text.hpp"

namespace tessaro_io {

using namespace tessaro_core;
using namespace tessaro_core::solution;
using namespace tessaro_core::term;

namespace {

// Compared with std::string sizes, so it counts bytes: a two-byte UTF-8 letter in a name uses two
// columns.
constexpr std::size_t kLineLimit = 80;

// The range from tab to carriage return includes the line feed, so trimming can remove line breaks
// as well as blanks.
bool is_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Appends pieces, never splitting one, and breaks the line before a piece that would pass the
// limit.
class LineLengthRestrictor {
 public:
  void write(std::string_view piece) {
    // At column 75 a piece of 5 bytes still fits (80), while one of 6 moves to the next line. A
    // piece longer than a whole line is written uncut on its own line.
    if (column_ + piece.size() > kLineLimit) {
      // Drops the blank left by a separator. If the current line holds only its indentation, that
      // line goes too and newline() puts it back, so no empty line appears.
      trim();
      newline();
    }
    text_ += piece;
    column_ += piece.size();
  }
  void write_spaced(std::string_view piece) {
    separator();
    write(piece);
    separator();
  }
  void separator() {
    // On a full line the break stands in for the blank.
    if (column_ >= kLineLimit) {
      newline();
    } else {
      text_ += ' ';
      column_ += 1;
    }
  }
  void newline() {
    text_ += '\n';
    text_.append(indent_, ' ');
    column_ = indent_;
  }
  // Takes effect at the next newline(); the current line keeps its indentation. Each call needs
  // its dedent(), as the width is unsigned and would wrap below zero.
  void indent() { indent_ += 2; }
  void dedent() { indent_ -= 2; }
  // Moves the text out, so it comes last.
  std::string take() { return std::move(text_); }

 private:
  // The whole text trimmed of white space at both ends; it starts with a piece, so only its end
  // (and, after a first line that was itself too long, its start once) has any.
  void trim() {
    while (!text_.empty() && is_space(text_.back())) text_.pop_back();
    std::size_t lead = 0;
    while (lead < text_.size() && is_space(text_[lead])) ++lead;
    if (lead > 0) text_.erase(0, lead);
  }

  std::string text_;
  std::size_t column_ = 0;
  std::size_t indent_ = 0;
};

// Writes expressions as wrapped pieces, one per term, so a line break never parts a sign or
// coefficient from its variables. It keeps a reference to the environment, so the read guard must
// outlive it.
class ModelWriter {
 public:
  explicit ModelWriter(const Environment& env) : env_(env) {}

  LineLengthRestrictor& out() { return out_; }

  // Order is higher-order, quadratic, linear, offset. Zero terms are skipped before their names
  // are looked up, so they cannot raise VariableNotExisting; an expression with nothing else
  // writes nothing.
  void expression(const Expression& e) {
    bool first = true;
    const auto piece = [&](const std::string& text) {
      if (!first) out_.separator();
      out_.write(text);
      first = false;
    };
    if (const auto& higher = e.higher_order_store()) {
      for (const auto& [key, bias] : *higher) {
        if (bias == 0.0) continue;
        std::string text = coefficient(bias, first);
        // A repeated id is written out each time, as in "x * x * y", without powers.
        for (std::size_t i = 0; i < key.size(); ++i) {
          if (i > 0) text += " * ";
          text += name(key[i]);
        }
        piece(text);
      }
    }
    if (const auto& quadratic = e.quadratic_store()) {
      for (const auto& row : quadratic->rows()) {
        for (const auto& column : row.neighborhood.terms()) {
          if (column.bias == 0.0) continue;
          // The coefficient is built before piece() runs, so it still sees the old value of
          // `first`.
          piece(coefficient(column.bias, first) + name(row.idx) + " * " + name(column.idx));
        }
      }
    }
    for (const auto& term : e.linear_store().terms()) {
      if (term.bias == 0.0) continue;
      piece(coefficient(term.bias, first) + name(term.idx));
    }
    if (e.offset() != 0.0) {
      const std::string number = tessaro_types::plain_text(e.offset());
      if (first) {
        piece(number);
      } else if (number[0] == '-') {
        piece("- " + number.substr(1));
      } else {
        piece("+ " + number);
      }
    }
  }

 private:
  const std::string& name(VarId id) const {
    const Variable* variable = env_.find(id);
    if (variable == nullptr) {
      throw tessaro_error::TessaroError(tessaro_error::ErrorKind::VariableNotExisting, std::to_string(id));
    }
    return variable->name.str();
  }

  // A bias of -2.5 gives "-2.5 * " for the first term and "- 2.5 * " later; 1 and -1 leave only
  // the sign, or nothing for a leading 1.
  static std::string coefficient(double bias, bool first) {
    if (bias == 1.0) return first ? "" : "+ ";
    if (bias == -1.0) return first ? "-" : "- ";
    const std::string number = tessaro_types::plain_text(bias);
    if (number[0] == '-') return first ? number + " * " : "- " + number.substr(1) + " * ";
    return first ? number + " * " : "+ " + number + " * ";
  }

  const Environment& env_;
  LineLengthRestrictor out_;
};

}  // namespace

void CustomFormat<Model>::fmt(const Model& model, std::string& out_text, const FormatOpt&) {
  // Held to the end, since the names, bounds and type sections all read this environment.
  auto env = model.environment().read();
  ModelWriter writer(*env);
  LineLengthRestrictor& out = writer.out();
  out.write("Model: " + model.name());
  out.newline();
  out.write(tessaro_types::to_string(model.sense()));
  out.indent();
  out.newline();
  writer.expression(model.objective());
  out.dedent();

  if (!model.constraints().empty()) {
    out.newline();
    out.write("Subject To");
    out.indent();
    for (const auto& [key, constraint] : model.constraints()) {
      out.newline();
      out.write(key + ": ");
      // The row itself starts at two blanks; this second level applies only to its wrapped lines,
      // which start at four.
      out.indent();
      writer.expression(constraint.lhs());
      out.write_spaced(tessaro_types::to_string(constraint.comparator()));
      out.write(tessaro_types::plain_text(constraint.rhs()));
      out.dedent();
    }
    out.dedent();
  }

  bool bounds_header = false;
  for (const auto& [id, variable] : env->vars()) {
    // Only integer and real variables are listed; the header waits for the first of them, so a
    // model without any has no Bounds section.
    if (variable.vtype != Vtype::Integer && variable.vtype != Vtype::Real) continue;
    if (!bounds_header) {
      out.newline();
      out.write("Bounds");
      out.indent();
      bounds_header = true;
    }
    out.newline();
    const auto& lower = variable.bounds.lower;
    const auto& upper = variable.bounds.upper;
    if (!lower.is_bounded() && !upper.is_bounded()) {
      out.write(variable.name.str());
      out.separator();
      out.write("unbounded");
      continue;
    }
    // Each bounded side adds its own part: "0 <= x <= 10" with both, "0 <= x" or "x <= 10" with
    // one.
    if (lower.is_bounded()) {
      out.write(tessaro_types::plain_text(lower.value()));
      out.write_spaced("<=");
    }
    out.write(variable.name.str());
    if (upper.is_bounded()) {
      out.write_spaced("<=");
      out.write(tessaro_types::plain_text(upper.value()));
    }
  }
  if (bounds_header) out.dedent();

  // One pass over the variables per type groups them in the order of the enum's numbers, which
  // must run from 0 without gaps. A type with no variables gets no header.
  for (int type = 0; type < tessaro_types::kNumVtypes; ++type) {
    bool header = false;
    for (const auto& [id, variable] : env->vars()) {
      if (static_cast<int>(variable.vtype) != type) continue;
      if (!header) {
        out.newline();
        out.write(tessaro_types::to_string(variable.vtype));
        out.indent();
        out.newline();
        header = true;
      } else {
        out.separator();
      }
      out.write(variable.name.str());
    }
    if (header) out.dedent();
  }
  // The caller's string is touched only here, so an exception for a missing variable leaves it as
  // it was.
  out_text += out.take();
}

// Nests the plain texts of the objective and constraints, so terms read "2 x y" here and not "2 *
// x * y" as in the listing.
void CustomFormat<Model>::dbg(const Model& model, std::string& out, const FormatOpt& opt) {
  out += "Model(name=" + model.name() + ", sense=" + std::string(tessaro_types::to_string(model.sense())) +
         ", objective=" + format_plain(model.objective(), opt) +
         ", constraints=" + format_plain(model.constraints(), opt) + ")";
}

void CustomFormat<Structure<Model>>::fmt(const Structure<Model>& model, std::string& out, const FormatOpt& opt) {
  dbg(model, out, opt);
}

// Nests the debug forms instead, written straight into `out`. The name is quoted, and the
// environment appears only by its id.
void CustomFormat<Structure<Model>>::dbg(const Structure<Model>& structure, std::string& out, const FormatOpt& opt) {
  const Model& model = structure.value;
  out += "Model { name: ";
  tessaro_error::append_debug_quoted(out, model.name());
  out += ", objective: ";
  CustomFormat<Expression>::dbg(model.objective(), out, opt);
  out += ", constraints: ";
  CustomFormat<ConstraintCollection>::dbg(model.constraints(), out, opt);
  out += ", environment_id: ";
  out += std::to_string(model.environment().id());
  out += " }";
}

}  // namespace tessaro_io

#include "translate/lp/writer.hpp"

#include <cmath>
#include <string_view>

#include "core/constraint_collection.hpp"
#include "error/error.hpp"
#include "types/excerpt.hpp"
#include "types/number_text.hpp"
#include "types/text_replace.hpp"
#include "types/white_space.hpp"

namespace tessaro_translate::lp {

using tessaro_core::Environment;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::TermView;
using tessaro_core::VarId;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::append_plain;
using tessaro_types::replace_all;
using tessaro_types::Vtype;

namespace {

constexpr std::size_t kWidth = 88;

[[noreturn]] void fail(std::string text) { throw TessaroError(ErrorKind::Translation, std::move(text)); }

[[noreturn]] void fail_spin() { fail("LP files cannot contain variables of type SPIN"); }

// "-" becomes "- ", then "+" becomes "+ ".
void space_signs(std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    out += c;
    if (c == '-' || c == '+') out += ' ';
  }
  text = std::move(out);
}

// Every run of blanks becomes one blank; line feeds stay.
void collapse_blanks(std::string& text) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' && out > 0 && text[out - 1] == ' ') continue;
    text[out++] = text[i];
  }
  text.resize(out);
}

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

std::string format_lp_expression(const Expression& expression, std::optional<std::span<const VarId>> var_ids,
                                 bool objective) {
  std::vector<std::string> linear;
  std::vector<std::string> quadratic;
  std::optional<std::string> constant;
  std::vector<bool> seen;
  {
    const auto env = expression.env().read();
    const auto name = [&](VarId id) -> const std::string& {
      if (var_ids) {
        if (seen.size() <= id) seen.resize(std::size_t{id} + 1, false);
        seen[id] = true;
      }
      return env->get(id).name.str();
    };
    std::string text;
    expression.for_each_item([&](const TermView& term) {
      text.clear();
      switch (term.ids.size()) {
        case 0:
          check_finite(term.bias);
          text += '+';
          append_plain(text, term.bias);
          replace_all(text, "+-", "-");
          constant = text;
          break;
        case 1:
          check_finite(term.bias);
          if (!linear.empty()) text += '+';
          append_plain(text, term.bias);
          text += ' ';
          text += name(term.ids[0]);
          replace_all(text, "+-", "-");
          linear.push_back(text);
          break;
        case 2: {
          const double bias = objective ? term.bias * 2.0 : term.bias;
          check_finite(bias);
          if (!quadratic.empty()) text += '+';
          append_plain(text, bias);
          text += ' ';
          text += name(term.ids[0]);
          text += " * ";
          text += name(term.ids[1]);
          replace_all(text, "+-", "-");
          quadratic.push_back(text);
          break;
        }
        default: fail("cannot create an LP file from a model with higher order terms");
      }
      return true;
    });
    if (var_ids) {
      for (VarId id : *var_ids) {
        if (id < seen.size() && seen[id]) continue;
        linear.push_back("+0 " + env->get(id).name.str());
      }
    }
  }

  std::vector<std::string> parts;
  parts.reserve(quadratic.size() + linear.size() + 4);
  if (!quadratic.empty()) {
    parts.emplace_back("[");
    for (std::string& t : quadratic) parts.push_back(std::move(t));
    parts.emplace_back(objective ? "] / 2" : "]");
  }
  if (!linear.empty()) {
    if (!parts.empty()) parts.emplace_back("+");
    for (std::string& t : linear) parts.push_back(std::move(t));
  }
  if (constant) parts.push_back(std::move(*constant));

  std::string text;
  if (objective) {
    bool first = true;
    for (std::string& line : wrap_terms(parts, kWidth)) {
      space_signs(line);
      if (!first) text += '\n';
      first = false;
      text += ' ';
      text += tessaro_types::trim_white_space(line);
    }
  } else {
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) text += ' ';
      text += parts[i];
    }
    space_signs(text);
  }
  collapse_blanks(text);
  replace_all(text, "+ -", "-");
  return text;
}

std::string build_lp_string(const Model& model) {
  std::string out;
  out += "\\ Model " + model.name() + "\n\\ Problem name: " + model.name() + "\n\n";
  out += model.sense() == tessaro_types::Sense::Minimize ? "Minimize\n" : "Maximize\n";

  std::vector<VarId> constraint_vars;
  for (const tessaro_core::VarRef& var : model.constraints().vars()) constraint_vars.push_back(var.id());
  out += format_lp_expression(model.objective(), std::span<const VarId>(constraint_vars), true);
  out += '\n';

  out += "Subject To\n";
  bool first = true;
  for (const auto& [key, constraint] : model.constraints()) {
    check_row_key(key);
    if (!first) out += '\n';
    first = false;
    out += ' ';
    out += key;
    out += ": ";
    out += format_lp_expression(constraint.lhs(), std::nullopt, false);
    switch (constraint.comparator()) {
      case tessaro_types::Comparator::Eq: out += " = "; break;
      case tessaro_types::Comparator::Le: out += " <= "; break;
      case tessaro_types::Comparator::Ge: out += " >= "; break;
    }
    append_plain(out, constraint.rhs());
  }
  out += '\n';

  out += "Bounds\n";
  {
    const auto env = model.environment().read();
    first = true;
    for (const auto& [id, variable] : env->vars()) {
      if (variable.vtype == Vtype::Binary || variable.vtype == Vtype::InvertedBinary) continue;
      if (variable.vtype == Vtype::Spin) fail_spin();
      if (!first) out += '\n';
      first = false;
      out += ' ';
      const std::string& name = variable.name.str();
      const auto& [lower, upper] = variable.bounds;
      if (!lower.is_bounded() && !upper.is_bounded()) {
        out += name + " free";
      } else if (!lower.is_bounded()) {
        // Written with its lower side: "x <= 5" alone reads back with the lower bound 0.
        out += "-inf <= " + name + " <= ";
        append_plain(out, upper.value());
      } else if (!upper.is_bounded()) {
        out += name + " >= ";
        append_plain(out, lower.value());
      } else {
        append_plain(out, lower.value());
        out += " <= " + name + " <= ";
        append_plain(out, upper.value());
      }
    }
  }
  out += '\n';

  std::vector<std::string> binaries;
  std::vector<std::string> generals;
  {
    const std::vector<tessaro_core::VarRef> vars = model.vars();
    const auto env = model.environment().read();
    for (const tessaro_core::VarRef& var : vars) {
      const auto& variable = env->get(var.id());
      switch (variable.vtype) {
        case Vtype::Binary: binaries.push_back(variable.name.str()); break;
        case Vtype::Integer: generals.push_back(variable.name.str()); break;
        case Vtype::Spin: fail_spin();
        case Vtype::InvertedBinary:
        case Vtype::Real: break;
      }
    }
  }
  const auto append_lines = [&](const std::vector<std::string>& names) {
    first = true;
    for (const std::string& line : wrap_terms(names, kWidth)) {
      if (!first) out += '\n';
      first = false;
      out += line;
    }
  };
  if (!binaries.empty()) {
    out += "Binaries\n ";
    append_lines(binaries);
    out += '\n';
  }
  if (!generals.empty()) {
    out += "Generals\n ";
    append_lines(generals);
  }
  out += '\n';
  out += "End";
  return out;
}

}  // namespace tessaro_translate::lp

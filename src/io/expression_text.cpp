// The texts of expressions and of their term stores.
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "io/format.hpp"
#include "types/number_text.hpp"
#include "types/text_replace.hpp"

namespace tessaro_io {

using namespace tessaro_core;
using namespace tessaro_core::solution;
using namespace tessaro_core::term;
using tessaro_types::replace_all;

namespace {

bool is_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

void collapse_spaces(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_space(text[i])) {
      while (i + 1 < text.size() && is_space(text[i + 1])) ++i;
      out += ' ';
    } else {
      out += text[i];
    }
  }
  text = std::move(out);
}

// "", "-", or the number and a blank.
void append_coefficient(std::string& out, double bias) {
  if (bias == 1.0) return;
  if (bias == -1.0) {
    out += '-';
    return;
  }
  tessaro_types::append_plain(out, bias);
  out += ' ';
}

// "[OneVarTerm { idx: 1, bias: 2.0 }, ...]"
void append_terms_debug(std::string& out, const SortedTerms& terms) {
  out += '[';
  append_joined(out, terms.terms(), ", ", [&](const OneVarTerm& term) {
    out += "OneVarTerm { idx: ";
    out += std::to_string(term.idx);
    out += ", bias: ";
    tessaro_types::append_debug(out, term.bias);
    out += " }";
  });
  out += ']';
}

// "Some(...)" or "None".
template <class Store>
void append_store_debug(std::string& out, const std::optional<Store>& store, const FormatOpt& opt) {
  if (!store) {
    out += "None";
    return;
  }
  out += "Some(";
  CustomFormat<Store>::dbg(*store, out, opt);
  out += ')';
}

std::string expression_text(const Expression& expression) {
  std::vector<std::string> lists[3];  // higher-order, quadratic, linear
  std::string constant;
  auto env = expression.env().read();
  const auto name_of = [&](VarId id) -> const std::string& {
    const Variable* variable = env->find(id);
    if (variable == nullptr) {
      throw tessaro_error::TessaroError(tessaro_error::ErrorKind::VariableNotExisting, std::to_string(id));
    }
    return variable->name.str();
  };
  std::vector<std::pair<VarId, std::size_t>> counts;
  expression.for_each_item([&](const TermView& term) {
    if (term.ids.empty()) {
      std::string number = tessaro_types::plain_text(term.bias);
      constant += number[0] == '-' ? number : "+" + number;
      return true;
    }
    std::string body;
    if (term.ids.size() == 1) {
      body = name_of(term.ids[0]);
    } else if (term.ids.size() == 2) {
      if (term.ids[0] == term.ids[1]) {
        body = name_of(term.ids[0]) + "^2";
      } else {
        body = name_of(term.ids[0]) + " " + name_of(term.ids[1]);
      }
    } else {
      counts.clear();
      for (VarId id : term.ids) {
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == id; });
        if (it == counts.end()) {
          counts.emplace_back(id, 1);
        } else {
          ++it->second;
        }
      }
      for (const auto& [id, count] : counts) {
        if (!body.empty()) body += ' ';
        body += name_of(id);
        if (count > 1) body += "^" + std::to_string(count);
      }
    }
    std::vector<std::string>& list = lists[term.ids.size() >= 3 ? 0 : term.ids.size() == 2 ? 1 : 2];
    std::string text;
    append_coefficient(text, term.bias);
    text += body;
    if (!list.empty() && text[0] != '-') text.insert(text.begin(), '+');
    list.push_back(std::move(text));
    return true;
  });

  if (lists[0].empty() && lists[1].empty() && lists[2].empty() && !constant.empty()) {
    std::erase(constant, '+');
    return constant;
  }
  std::string text;
  bool any = false;
  for (const auto& list : lists) {
    if (list.empty()) continue;
    if (any) text += " +";
    for (const std::string& part : list) {
      if (any) text += ' ';
      text += part;
      any = true;
    }
  }
  if (!constant.empty()) {
    if (any) text += ' ';
    text += constant;
  }
  replace_all(text, " -", " - ");
  replace_all(text, " +", " + ");
  collapse_spaces(text);
  replace_all(text, "+ -", "-");
  return text.empty() ? "0" : text;
}

}  // namespace

void CustomFormat<Expression>::fmt(const Expression& expression, std::string& out, const FormatOpt&) {
  out += expression_text(expression);
}

void CustomFormat<Expression>::dbg(const Expression& expression, std::string& out, const FormatOpt& opt) {
  auto env = expression.env().read();  // held for the whole text, as the count below reads the same lock again
  out += "Expression { envidx: ";
  out += std::to_string(env->id());
  out += ", offset: ";
  tessaro_types::append_debug(out, expression.offset());
  out += ", linear: ";
  CustomFormat<Linear>::dbg(expression.linear_store(), out, opt);
  out += ", quadratic: ";
  append_store_debug(out, expression.quadratic_store(), opt);
  out += ", higher_order: ";
  append_store_debug(out, expression.higher_order_store(), opt);
  out += ", num_vars: ";
  out += std::to_string(expression.num_variables());
  out += " }";
}

void CustomFormat<Linear>::fmt(const Linear& linear, std::string& out, const FormatOpt& opt) { dbg(linear, out, opt); }

void CustomFormat<Linear>::dbg(const Linear& linear, std::string& out, const FormatOpt&) {
  out += "Linear { biases: ";
  append_terms_debug(out, linear);
  out += " }";
}

void CustomFormat<Quadratic>::fmt(const Quadratic& quadratic, std::string& out, const FormatOpt& opt) {
  dbg(quadratic, out, opt);
}

void CustomFormat<Quadratic>::dbg(const Quadratic& quadratic, std::string& out, const FormatOpt&) {
  out += "Quadratic { adj: [";
  append_joined(out, quadratic.rows(), ", ", [&](const TwoVarTerm& row) {
    out += "TwoVarTerm { idx: ";
    out += std::to_string(row.idx);
    out += ", neighborhood: Neighborhood(";
    append_terms_debug(out, row.neighborhood);
    out += ") }";
  });
  out += "] }";
}

void CustomFormat<HigherOrder>::fmt(const HigherOrder& higher_order, std::string& out, const FormatOpt& opt) {
  dbg(higher_order, out, opt);
}

void CustomFormat<HigherOrder>::dbg(const HigherOrder& higher_order, std::string& out, const FormatOpt&) {
  out += "HigherOrder { entries: {";
  append_joined(out, higher_order, ", ", [&](const auto& entry) {
    out += '"';
    out += higher_order_key(entry.first);  // the stored key is sorted already
    out += "\": ";
    tessaro_types::append_debug(out, entry.second);
  });
  out += "} }";
}

}  // namespace tessaro_io

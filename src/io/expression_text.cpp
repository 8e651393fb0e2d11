// The texts of expressions and of their term stores.
#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "io/format.hpp"
#include "io/signed_terms.hpp"
#include "types/number_text.hpp"

namespace tessaro_io {

using namespace tessaro_core;
using namespace tessaro_core::solution;
using namespace tessaro_core::term;

namespace {

// "", or the magnitude and a blank: coefficients of 1 and -1 show their sign alone.
void append_coefficient(std::string& out, double bias) {
  if (bias == 1.0 || bias == -1.0) return;
  tessaro_io::append_magnitude(out, bias);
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
template <class Holder>
void append_store_debug(std::string& out, const Holder& store, const FormatOpt& opt) {
  if (!store) {
    out += "None";
    return;
  }
  out += "Some(";
  CustomFormat<std::remove_cvref_t<decltype(*store)>>::dbg(*store, out, opt);
  out += ')';
}

// The terms of one degree, each after its sign but the first, whose coefficient is kept so that
// its sign is written where the group's place in the text is known.
struct TermGroup {
  bool any = false;
  double lead = 0.0;
  std::string text;

  void add(double bias) {
    if (any) {
      append_sign(text, bias);
    } else {
      any = true;
      lead = bias;
    }
    append_coefficient(text, bias);
  }
};

// A term's variables: "x", "x^2", "x y", and for higher degrees each variable once in the order
// met, with its power when it repeats ("x^2 y z").
class TermBody {
 public:
  explicit TermBody(const Environment& env) : env_(env) {}

  void append(std::string& out, std::span<const VarId> ids) {
    if (ids.size() == 2 && ids[0] == ids[1]) {
      out += name_of(ids[0]);
      out += "^2";
      return;
    }
    if (ids.size() <= 2) {
      append_joined(out, ids, " ", [&](VarId id) { out += name_of(id); });
      return;
    }
    counts_.clear();
    for (VarId id : ids) {
      auto it = std::find_if(counts_.begin(), counts_.end(), [&](const auto& c) { return c.first == id; });
      if (it == counts_.end()) {
        counts_.emplace_back(id, 1);
      } else {
        ++it->second;
      }
    }
    append_joined(out, counts_, " ", [&](const std::pair<VarId, std::size_t>& entry) {
      out += name_of(entry.first);
      if (entry.second > 1) out += "^" + std::to_string(entry.second);
    });
  }

 private:
  const std::string& name_of(VarId id) const {
    const Variable* variable = env_.find(id);
    if (variable == nullptr) {
      throw tessaro_error::TessaroError(tessaro_error::ErrorKind::VariableNotExisting, std::to_string(id));
    }
    return variable->name.str();
  }

  const Environment& env_;
  std::vector<std::pair<VarId, std::size_t>> counts_;
};

// Higher-order terms first, then quadratic, then linear ones, then the constant; "0" for none.
std::string expression_text(const Expression& expression) {
  TermGroup groups[3];  // higher-order, quadratic, linear
  std::optional<double> constant;
  auto env = expression.env().read();
  TermBody body(*env);
  expression.for_each_item([&](const TermView& term) {
    if (term.ids.empty()) {
      constant = term.bias;
      return true;
    }
    TermGroup& group = groups[term.ids.size() >= 3 ? 0 : term.ids.size() == 2 ? 1 : 2];
    group.add(term.bias);
    body.append(group.text, term.ids);
    return true;
  });

  std::string text;
  bool any = false;
  for (const TermGroup& group : groups) {
    if (!group.any) continue;
    if (!any) {
      if (written_negative(group.lead)) text += '-';
    } else {
      append_sign(text, group.lead);
    }
    any = true;
    text += group.text;
  }
  if (constant) {
    if (!any) {
      tessaro_types::append_plain(text, *constant);
    } else {
      append_signed(text, *constant);
    }
  }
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

#include "translate/mps/writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/constraint_collection.hpp"
#include "core/table_hash.hpp"
#include "error/error.hpp"
#include "types/excerpt.hpp"
#include "types/number_text.hpp"
#include "types/white_space.hpp"

namespace tessaro_translate::mps {

using tessaro_core::Environment;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::TermView;
using tessaro_core::VarId;
using tessaro_core::Variable;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::append_mps;
using tessaro_types::Bound;
using tessaro_types::Comparator;
using tessaro_types::Vtype;

namespace {

constexpr double kEpsilon = 0x1p-52;
constexpr std::string_view kObjectiveRow = "OBJ";
constexpr std::string_view kIntOrg = "    MARK0000  'MARKER'                 'INTORG'\n";
constexpr std::string_view kIntEnd = "    MARK0000  'MARKER'                 'INTEND'\n";

[[noreturn]] void fail(std::string text) { throw TessaroError(ErrorKind::Translation, std::move(text)); }

// A key that reads back as the objective row, or splits into several fields.
void check_row_key(const std::string& key) {
  std::string_view rest = key;
  if (key == kObjectiveRow || tessaro_types::next_word(rest).size() != key.size()) {
    fail("cannot write the constraint name '" + tessaro_types::excerpt(key) + "' to an MPS file");
  }
}

// The names of the variables the terms use, each once, by a number of its own. Variables of the
// model's environment are found by id; those of another environment by name.
class NameTable {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  explicit NameTable(const Environment& env) : env_id_(env.id()), by_id_(env.next_id(), kNone) {}

  std::uint32_t number(const Environment& env, VarId id) {
    const bool cached = env.id() == env_id_ && id < by_id_.size();
    if (cached && by_id_[id] != kNone) return by_id_[id];
    const std::string& name = env.get(id).name.str();
    const auto [at, added] = by_name_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
    if (added) names_.push_back(name);
    if (cached) by_id_[id] = at->second;
    return at->second;
  }

  const std::string& operator[](std::uint32_t number) const { return names_[number]; }
  std::size_t size() const noexcept { return names_.size(); }

  // The numbers of `numbers` sorted by the ascending byte order of their names.
  void sort_by_name(std::vector<std::uint32_t>& numbers) const {
    std::sort(numbers.begin(), numbers.end(), [&](std::uint32_t a, std::uint32_t b) { return names_[a] < names_[b]; });
  }

 private:
  tessaro_core::EnvId env_id_;
  std::vector<std::uint32_t> by_id_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t, tessaro_core::StringHash, std::equal_to<>> by_name_;
};

struct LinearEntry {
  std::uint32_t column;
  std::uint32_t row;  // 0 for the objective row, k + 1 for constraint k
  double coefficient;
};

struct QuadraticEntry {
  std::uint32_t row;
  std::uint32_t first;
  std::uint32_t second;
  double coefficient;
};

// The linear and quadratic terms of `expression` into the tables; `higher_order` names the
// refusal of a term with three or more variables.
void gather_terms(const Expression& expression, std::uint32_t row, NameTable& names,
                  std::vector<LinearEntry>& linear, std::vector<QuadraticEntry>& quadratic, const char* higher_order) {
  const auto env = expression.env().read();
  expression.for_each_item([&](const TermView& term) {
    switch (term.ids.size()) {
      case 0: break;
      case 1: linear.push_back({names.number(*env, term.ids[0]), row, term.bias}); break;
      case 2:
        quadratic.push_back({row, names.number(*env, term.ids[0]), names.number(*env, term.ids[1]), term.bias});
        break;
      default: fail(higher_order);
    }
    return true;
  });
}

// "    a  b  c" lines.
void append_fields(std::string& out, std::string_view first, std::string_view second, double value) {
  out += "    ";
  out += first;
  out += "  ";
  out += second;
  out += "  ";
  append_mps(out, value);
  out += '\n';
}

void append_bound(std::string& out, std::string_view kind, const std::string& name, const double* value) {
  out += ' ';
  out += kind;
  out += " BND1      ";
  out += name;
  if (value) {
    out += "  ";
    append_mps(out, *value);
  }
  out += '\n';
}

void append_bounds(std::string& out, const Variable& variable) {
  const std::string& name = variable.name.str();
  const Bound& lower = variable.bounds.lower;
  const Bound& upper = variable.bounds.upper;
  const double l = lower.value();
  const double u = upper.value();
  if (variable.vtype == Vtype::Binary) return append_bound(out, "BV", name, nullptr);
  // Spin and inverted binary variables were refused by the variable check.
  const bool integer = variable.vtype == Vtype::Integer;
  if (!lower.is_bounded() && !upper.is_bounded()) {
    append_bound(out, "FR", name, nullptr);
  } else if (!lower.is_bounded()) {
    append_bound(out, "MI", name, nullptr);
    append_bound(out, integer ? "UI" : "UP", name, &u);
  } else if (!integer) {
    if (l != 0.0) append_bound(out, "LO", name, &l);
    if (upper.is_bounded()) append_bound(out, "UP", name, &u);
  } else if (!upper.is_bounded()) {
    append_bound(out, "LI", name, &l);
  } else if (std::fabs(l - u) < kEpsilon) {
    append_bound(out, "FX", name, &l);
  } else {
    append_bound(out, "LI", name, &l);
    append_bound(out, "UI", name, &u);
  }
}

}  // namespace

std::string build_mps_string(const Model& model) {
  const tessaro_core::ConstraintCollection& constraints = model.constraints();
  std::string out;
  out.reserve(4096);
  out += "NAME          ";
  out += model.name();
  out += "\nOBJSENSE\n";
  out += model.sense() == tessaro_types::Sense::Maximize ? " MAX\n" : " MIN\n";

  // Row 0 is the objective, row k + 1 the constraint at position k.
  std::vector<std::string> rows;
  rows.reserve(constraints.size() + 1);
  rows.emplace_back(kObjectiveRow);
  out += "ROWS\n N  OBJ\n";
  for (const auto& [key, constraint] : constraints) {
    rows.push_back(key.empty() ? "C" + std::to_string(rows.size() - 1) : key);
    check_row_key(rows.back());
    out += ' ';
    switch (constraint.comparator()) {
      case Comparator::Eq: out += 'E'; break;
      case Comparator::Le: out += 'L'; break;
      case Comparator::Ge: out += 'G'; break;
    }
    out += "  ";
    out += rows.back();
    out += '\n';
  }
  out += "COLUMNS\n";

  std::unordered_set<std::string, tessaro_core::StringHash, std::equal_to<>> integer_names;
  {
    const auto env = model.environment().read();
    for (const auto& [id, variable] : env->vars()) {
      switch (variable.vtype) {
        case Vtype::Spin: fail("MPS files cannot contain variables of type Spin");
        case Vtype::InvertedBinary: fail("MPS files cannot contain variables of type InvertedBinary");
        case Vtype::Integer: integer_names.insert(variable.name.str()); break;
        case Vtype::Binary:
        case Vtype::Real: break;
      }
    }
  }

  NameTable names(*model.environment().read());
  std::vector<LinearEntry> linear;
  std::vector<QuadraticEntry> quadratic_objective;
  std::vector<QuadraticEntry> quadratic_rows;
  gather_terms(model.objective(), 0, names, linear, quadratic_objective,
               "MPS files cannot contain higher-order objective terms");
  {
    std::uint32_t row = 0;
    for (const auto& entry : constraints) {
      gather_terms(entry.second.lhs(), ++row, names, linear, quadratic_rows,
                   "MPS files cannot contain higher-order constraint terms");
    }
  }

  // The linear entries grouped by column, each group in the order added (the objective's first).
  std::vector<std::uint32_t> starts(names.size() + 1, 0);
  for (const LinearEntry& entry : linear) ++starts[entry.column + 1];
  std::vector<std::uint32_t> columns;
  for (std::uint32_t c = 0; c < names.size(); ++c) {
    if (starts[c + 1] != 0) columns.push_back(c);
    starts[c + 1] += starts[c];
  }
  // Moved into place once, so that the columns below are read in order.
  std::vector<LinearEntry> grouped(linear.size());
  {
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    for (const LinearEntry& entry : linear) grouped[next[entry.column]++] = entry;
  }
  linear = std::vector<LinearEntry>();
  names.sort_by_name(columns);
  bool in_integers = false;
  for (const std::uint32_t column : columns) {
    const std::string& name = names[column];
    const bool integer = integer_names.contains(name);
    if (integer != in_integers) out += integer ? kIntOrg : kIntEnd;
    in_integers = integer;
    for (std::uint32_t k = starts[column]; k < starts[column + 1]; ++k) {
      const LinearEntry& entry = grouped[k];
      append_fields(out, name, rows[entry.row], entry.coefficient);
    }
  }
  if (in_integers) out += kIntEnd;

  out += "RHS\n";
  {
    std::size_t row = 0;
    for (const auto& entry : constraints) {
      out += "    RHS1      ";
      out += rows[++row];
      out += "  ";
      append_mps(out, entry.second.rhs());
      out += '\n';
    }
  }
  const double constant = model.objective().offset();
  if (constant != 0.0 || std::isnan(constant)) {
    out += "    RHS1      OBJ  ";
    append_mps(out, -constant);
    out += '\n';
  }

  out += "BOUNDS\n";
  {
    const std::vector<tessaro_core::VarRef> vars = model.vars();
    const auto env = model.environment().read();
    for (const tessaro_core::VarRef& var : vars) {
      if (var.env_id() == env->id()) {
        append_bounds(out, env->get(var.id()));
      } else {
        append_bounds(out, var.to_variable());
      }
    }
  }

  if (!quadratic_objective.empty()) {
    out += "QUADOBJ\n";
    for (const QuadraticEntry& entry : quadratic_objective) {
      const bool diagonal = entry.first == entry.second;
      append_fields(out, names[entry.first], names[entry.second], diagonal ? entry.coefficient * 2.0 : entry.coefficient);
    }
  }

  // One block per quadratic row, the rows in byte order of their names; each row's entries are
  // contiguous and in the order met.
  std::vector<std::pair<std::size_t, std::size_t>> blocks;  // [begin, end) in quadratic_rows
  for (std::size_t k = 0; k < quadratic_rows.size(); ++k) {
    if (k == 0 || quadratic_rows[k].row != quadratic_rows[k - 1].row) blocks.emplace_back(k, k);
    blocks.back().second = k + 1;
  }
  std::sort(blocks.begin(), blocks.end(), [&](const auto& a, const auto& b) {
    return rows[quadratic_rows[a.first].row] < rows[quadratic_rows[b.first].row];
  });
  for (const auto& [begin, end] : blocks) {
    out += "QCMATRIX   ";
    out += rows[quadratic_rows[begin].row];
    out += '\n';
    for (std::size_t k = begin; k < end; ++k) {
      const QuadraticEntry& entry = quadratic_rows[k];
      const std::string& first = names[entry.first];
      const std::string& second = names[entry.second];
      if (entry.first == entry.second) {
        append_fields(out, first, second, entry.coefficient);
      } else {
        append_fields(out, first, second, entry.coefficient / 2.0);
        append_fields(out, second, first, entry.coefficient / 2.0);
      }
    }
  }
  out += "ENDATA";
  return out;
}

}  // namespace tessaro_translate::mps

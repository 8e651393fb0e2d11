#include "translate/mps/writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/constraint_collection.hpp"
#include "core/table_hash.hpp"
#include "core/term/radix_sort.hpp"
#include "error/error.hpp"
#include "translate/term_variables.hpp"
#include "types/excerpt.hpp"
#include "types/number_text.hpp"
#include "types/white_space.hpp"
#include "util/huge_pages.hpp"

namespace tessaro_translate::mps {

using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::TermView;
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

// A coefficient of a column in a row.
struct LinearEntry {
  std::uint32_t column;  // the number of the variable
  std::uint32_t row;
  double coefficient;
};

struct QuadraticEntry {
  std::uint32_t row;
  std::uint32_t first;
  std::uint32_t second;
  double coefficient;
};

// The linear entries grouped by column, each group in the order added.
struct ColumnGroups {
  std::vector<std::uint32_t> starts;  // group c is entries[starts[c], starts[c + 1])
  std::unique_ptr<LinearEntry[]> entries;
  std::vector<std::uint32_t> columns;  // the columns that have entries, ascending
};

// A counting sort by column: stable, so each column keeps its entries' order.
ColumnGroups group_by_column(const std::vector<LinearEntry>& linear, std::size_t column_count) {
  ColumnGroups groups;
  groups.starts.assign(column_count + 1, 0);
  for (const LinearEntry& entry : linear) ++groups.starts[entry.column + 1];
  for (std::uint32_t c = 0; c < column_count; ++c) {
    if (groups.starts[c + 1] != 0) groups.columns.push_back(c);
    groups.starts[c + 1] += groups.starts[c];
  }
  groups.entries = std::make_unique_for_overwrite<LinearEntry[]>(linear.size());
  tessaro_util::prefer_huge_pages(groups.entries.get(), linear.size() * sizeof(LinearEntry));
  std::vector<std::uint32_t> next(groups.starts.begin(), groups.starts.end() - 1);
  for (const LinearEntry& entry : linear) groups.entries[next[entry.column]++] = entry;
  return groups;
}

// The first eight bytes of a name as one number, in their order (shorter names padded with zeros).
std::uint64_t name_prefix(std::string_view name) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  }
  return key;
}

// In ascending byte order of their names: a radix sort by the names' first eight bytes as numbers,
// then the whole names compared only within a run of equal first bytes.
void sort_by_name(std::vector<std::uint32_t>& columns, const TermVariables& variables) {
  struct Keyed {
    std::uint64_t prefix;
    std::uint32_t column;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(columns.size());
  for (const std::uint32_t column : columns) keyed.push_back({name_prefix(variables.name(column)), column});
  const auto before = [&](const Keyed& a, const Keyed& b) {
    return a.prefix != b.prefix ? a.prefix < b.prefix : variables.name(a.column) < variables.name(b.column);
  };
  // The columns often come in order already: those of a model read from a file, or built in order.
  if (std::is_sorted(keyed.begin(), keyed.end(), before)) return;
  tessaro_core::term::stable_sort_by_key(keyed.data(), keyed.size(), [](const Keyed& k) { return k.prefix; });
  for (auto run = keyed.begin(); run != keyed.end();) {
    const auto end = std::find_if(run, keyed.end(), [&](const Keyed& k) { return k.prefix != run->prefix; });
    std::sort(run, end, before);
    run = end;
  }
  for (std::size_t k = 0; k < keyed.size(); ++k) columns[k] = keyed[k].column;
}

// "    a  b  c" lines, the fields before the number placed at once.
void append_fields(std::string& out, std::string_view first, std::string_view second, double value) {
  const std::size_t at = out.size();
  out.resize(at + 8 + first.size() + second.size(), ' ');
  std::memcpy(out.data() + at + 4, first.data(), first.size());
  std::memcpy(out.data() + at + 6 + first.size(), second.data(), second.size());
  append_mps(out, value);
  out += '\n';
}

void append_bound(std::string& out, std::string_view kind, std::string_view name, const double* value) {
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
  const std::string_view name = variable.name.view();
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

// The text, one section after the other; every refusal comes in the order of the sections.
class MpsWriter {
 public:
  explicit MpsWriter(const Model& model)
      : model_(model), constraints_(model.constraints()), variables_(model.environment()) {}

  std::string write() && {
    reserve_linear();
    write_head();
    write_rows();
    check_variables();
    gather_terms(model_.objective(), 0, quadratic_objective_, "MPS files cannot contain higher-order objective terms");
    std::uint32_t k = 0;
    for (const auto& entry : constraints_) {
      gather_terms(entry.second.lhs(), row_of(k++), quadratic_rows_,
                   "MPS files cannot contain higher-order constraint terms");
    }
    write_columns();
    write_rhs();
    write_bounds();
    write_quadobj();
    write_qcmatrix();
    out_ += "ENDATA";
    return std::move(out_);
  }

 private:
  // Row 0 is the objective's; row k + 1 that of the constraint at position k.
  static std::uint32_t row_of(std::uint32_t constraint) { return constraint + 1; }

  void write_head();
  void write_rows();
  void check_variables();
  void reserve_linear();
  void gather_terms(const Expression& expression, std::uint32_t row, std::vector<QuadraticEntry>& quadratic,
                    const char* higher_order);
  bool is_integer(std::uint32_t column) const;
  void write_columns();
  void write_rhs();
  void write_bounds();
  void write_quadobj();
  void write_qcmatrix();

  const Model& model_;
  const tessaro_core::ConstraintCollection& constraints_;
  std::string out_;
  PackedNames rows_;  // by row number
  std::vector<double> rhs_;  // by constraint
  TermVariables variables_;
  // The names of the integer variables of the model's environment, when two of its variables
  // share a name (otherwise a column's own variable tells).
  std::unordered_set<std::string_view, tessaro_core::StringHash, std::equal_to<>> integer_names_;
  std::vector<LinearEntry> linear_;
  std::vector<QuadraticEntry> quadratic_objective_;
  std::vector<QuadraticEntry> quadratic_rows_;
};

void MpsWriter::write_head() {
  out_ += "NAME          ";
  out_ += model_.name();
  out_ += "\nOBJSENSE\n";
  out_ += model_.sense() == tessaro_types::Sense::Maximize ? " MAX\n" : " MIN\n";
}

void MpsWriter::write_rows() {
  rows_.reserve(constraints_.size() + 1);
  rhs_.reserve(constraints_.size());
  rows_.add(kObjectiveRow);
  out_ += "ROWS\n N  OBJ\n";
  for (const auto& [key, constraint] : constraints_) {
    const std::string row = key.empty() ? "C" + std::to_string(rows_.size() - 1) : key;
    rows_.add(row);
    check_row_key(row);
    rhs_.push_back(constraint.rhs());
    out_ += ' ';
    switch (constraint.comparator()) {
      case Comparator::Eq: out_ += 'E'; break;
      case Comparator::Le: out_ += 'L'; break;
      case Comparator::Ge: out_ += 'G'; break;
    }
    out_ += "  ";
    out_ += row;
    out_ += '\n';
  }
  out_ += "COLUMNS\n";
}

void MpsWriter::check_variables() {
  const tessaro_core::Environment& env = variables_.model_env();
  const bool distinct_names = env.num_names() == env.num_variables();
  for (const auto& [id, variable] : env.vars()) {
    switch (variable.vtype) {
      case Vtype::Spin: fail("MPS files cannot contain variables of type Spin");
      case Vtype::InvertedBinary: fail("MPS files cannot contain variables of type InvertedBinary");
      case Vtype::Integer:
        if (!distinct_names) integer_names_.insert(variable.name.view());
        break;
      case Vtype::Binary:
      case Vtype::Real: break;
    }
  }
}

// Room for every stored linear term (those of coefficient 0 too), and for the text.
void MpsWriter::reserve_linear() {
  std::size_t count = model_.objective().linear_store().size();
  for (const auto& entry : constraints_) count += entry.second.lhs().linear_store().size();
  linear_.reserve(count);
  tessaro_util::prefer_huge_pages(linear_.data(), count * sizeof(LinearEntry));
  out_.reserve(32 * (count + constraints_.size()) + 4096);  // about a line each, and a bounds line each
  tessaro_util::prefer_huge_pages(out_.data(), out_.capacity());
}

// The linear and quadratic terms of `expression` into the tables; `higher_order` names the
// refusal of a term with three or more variables.
void MpsWriter::gather_terms(const Expression& expression, std::uint32_t row, std::vector<QuadraticEntry>& quadratic,
                             const char* higher_order) {
  const tessaro_core::ArcEnv& env = expression.env();
  expression.for_each_item([&](const TermView& term) {
    switch (term.ids.size()) {
      case 0: break;
      case 1: linear_.push_back({variables_.number(env, term.ids[0]), row, term.bias}); break;
      case 2: {
        const std::uint32_t first = variables_.number(env, term.ids[0]);
        quadratic.push_back({row, first, variables_.number(env, term.ids[1]), term.bias});
        break;
      }
      default: fail(higher_order);
    }
    return true;
  });
}

// Whether the model's environment has an integer variable of the column's name.
bool MpsWriter::is_integer(std::uint32_t column) const {
  if (!integer_names_.empty()) return integer_names_.contains(variables_.name(column));
  const Variable* variable = variables_.model_variable(column);
  return variable != nullptr && variable->vtype == Vtype::Integer;
}

// The columns in ascending byte order of their names, the integer ones between markers.
void MpsWriter::write_columns() {
  ColumnGroups groups = group_by_column(linear_, variables_.size());
  linear_ = std::vector<LinearEntry>();
  sort_by_name(groups.columns, variables_);
  bool in_integers = false;
  for (const std::uint32_t column : groups.columns) {
    const bool integer = is_integer(column);
    if (integer != in_integers) out_ += integer ? kIntOrg : kIntEnd;
    in_integers = integer;
    const std::string_view name = variables_.name(column);
    for (std::uint32_t k = groups.starts[column]; k < groups.starts[column + 1]; ++k) {
      const LinearEntry& entry = groups.entries[k];
      append_fields(out_, name, rows_[entry.row], entry.coefficient);
    }
  }
  if (in_integers) out_ += kIntEnd;
}

void MpsWriter::write_rhs() {
  out_ += "RHS\n";
  for (std::uint32_t k = 0; k < rhs_.size(); ++k) {
    out_ += "    RHS1      ";
    out_ += rows_[row_of(k)];
    out_ += "  ";
    append_mps(out_, rhs_[k]);
    out_ += '\n';
  }
  const double constant = model_.objective().offset();
  if (constant != 0.0 || std::isnan(constant)) {
    out_ += "    RHS1      OBJ  ";
    append_mps(out_, -constant);
    out_ += '\n';
  }
}

void MpsWriter::write_bounds() {
  out_ += "BOUNDS\n";
  for (const tessaro_core::VarRef& var : variables_.used_by_model(model_)) append_bounds(out_, variables_.variable(var));
}

// Diagonal entries doubled.
void MpsWriter::write_quadobj() {
  if (quadratic_objective_.empty()) return;
  out_ += "QUADOBJ\n";
  for (const QuadraticEntry& entry : quadratic_objective_) {
    const bool diagonal = entry.first == entry.second;
    append_fields(out_, variables_.name(entry.first), variables_.name(entry.second),
                  diagonal ? entry.coefficient * 2.0 : entry.coefficient);
  }
}

// One block per quadratic row, the rows in byte order of their names; each row's entries are
// contiguous and in the order met. Off-diagonal entries are written as two halves.
void MpsWriter::write_qcmatrix() {
  std::vector<std::pair<std::size_t, std::size_t>> blocks;  // [begin, end) in quadratic_rows_
  for (std::size_t k = 0; k < quadratic_rows_.size(); ++k) {
    if (k == 0 || quadratic_rows_[k].row != quadratic_rows_[k - 1].row) blocks.emplace_back(k, k);
    blocks.back().second = k + 1;
  }
  std::sort(blocks.begin(), blocks.end(), [&](const auto& a, const auto& b) {
    return rows_[quadratic_rows_[a.first].row] < rows_[quadratic_rows_[b.first].row];
  });
  for (const auto& [begin, end] : blocks) {
    out_ += "QCMATRIX   ";
    out_ += rows_[quadratic_rows_[begin].row];
    out_ += '\n';
    for (std::size_t k = begin; k < end; ++k) {
      const QuadraticEntry& entry = quadratic_rows_[k];
      const std::string_view first = variables_.name(entry.first);
      const std::string_view second = variables_.name(entry.second);
      if (entry.first == entry.second) {
        append_fields(out_, first, second, entry.coefficient);
      } else {
        append_fields(out_, first, second, entry.coefficient / 2.0);
        append_fields(out_, second, first, entry.coefficient / 2.0);
      }
    }
  }
}

}  // namespace

std::string build_mps_string(const Model& model) { return MpsWriter(model).write(); }

}  // namespace tessaro_translate::mps

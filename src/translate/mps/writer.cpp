#include "translate/mps/writer.hpp"

#include <algorithm>
#include <bit>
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
#include "types/text_cursor.hpp"
#include "types/white_space.hpp"
#include "util/huge_pages.hpp"

namespace tessaro_translate::mps {

using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::TermView;
using tessaro_core::Variable;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Bound;
using tessaro_types::Comparator;
using tessaro_types::put;
using tessaro_types::TextCursor;
using tessaro_types::Vtype;

namespace {

constexpr double kEpsilon = 0x1p-52;
constexpr std::string_view kObjectiveRow = "OBJ";
// The right-hand side vector's name, padded so that a row's name starts in the 15th column.
constexpr std::string_view kRhsVector = "RHS1    ";
constexpr std::string_view kIntOrg = "    MARK0000  'MARKER'                 'INTORG'\n";
constexpr std::string_view kIntEnd = "    MARK0000  'MARKER'                 'INTEND'\n";

[[noreturn]] void fail(std::string text) { throw TessaroError(ErrorKind::Translation, std::move(text)); }

// A key that reads back as the objective row, or splits into several fields.
void check_row_key(std::string_view key) {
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
  std::vector<std::uint32_t> columns;  // the columns that have entries, ascending
  const LinearEntry* entries = nullptr;  // in one of the two tables below
  std::vector<LinearEntry> linear;
  std::unique_ptr<LinearEntry[]> buffer;
};

// A counting sort by column: stable, so each column keeps its entries' order. Over many columns it
// runs as two passes, by the low and then by the high half of the column's bits: each pass writes
// to few places at a time, where one pass writes all over a table larger than the caches.
// `counts` holds the entries of each column.
ColumnGroups group_by_column(std::vector<LinearEntry> linear, const std::vector<std::uint32_t>& counts) {
  constexpr std::size_t kOnePassColumns = std::size_t{1} << 12;
  const std::size_t column_count = counts.size();
  ColumnGroups groups;
  groups.starts.assign(column_count + 1, 0);
  for (std::uint32_t c = 0; c < column_count; ++c) {
    if (counts[c] != 0) groups.columns.push_back(c);
    groups.starts[c + 1] = groups.starts[c] + counts[c];
  }
  groups.buffer = std::make_unique_for_overwrite<LinearEntry[]>(linear.size());
  tessaro_util::prefer_huge_pages(groups.buffer.get(), linear.size() * sizeof(LinearEntry));
  if (column_count <= kOnePassColumns) {
    std::vector<std::uint32_t> next(groups.starts.begin(), groups.starts.end() - 1);
    for (const LinearEntry& entry : linear) groups.buffer[next[entry.column]++] = entry;
    groups.entries = groups.buffer.get();
    return groups;
  }
  const unsigned low_bits = static_cast<unsigned>(std::bit_width(column_count - 1)) / 2;
  const std::uint32_t low_mask = (std::uint32_t{1} << low_bits) - 1;
  // The entries of low half l start after those of the lower halves.
  std::vector<std::uint32_t> next(std::size_t{low_mask} + 1, 0);
  for (std::uint32_t c = 0; c < column_count; ++c) next[c & low_mask] += counts[c];
  std::uint32_t start = 0;
  for (std::uint32_t& slot : next) start += std::exchange(slot, start);
  for (const LinearEntry& entry : linear) groups.buffer[next[entry.column & low_mask]++] = entry;
  // The entries of high half h start where column h << low_bits does.
  next.clear();
  for (std::size_t column = 0; column < column_count; column += low_mask + 1) next.push_back(groups.starts[column]);
  for (std::size_t k = 0; k < linear.size(); ++k) {
    const LinearEntry& entry = groups.buffer[k];
    linear[next[entry.column >> low_bits]++] = entry;
  }
  groups.buffer.reset();
  groups.linear = std::move(linear);
  groups.entries = groups.linear.data();
  return groups;
}

// The pairs the expression's quadratic store holds, those of coefficient 0 too.
std::size_t stored_pairs(const Expression& expression) {
  std::size_t pairs = 0;
  if (const auto& quadratic = expression.quadratic_store()) {
    for (const auto& row : quadratic->rows()) pairs += row.neighborhood.size();
  }
  return pairs;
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

// "    a  b  c" lines.
void put_fields(TextCursor& cursor, std::string_view first, std::string_view second, double value) {
  char* w = cursor.room(8 + first.size() + second.size() + tessaro_types::kNumberTextMost + 1);
  w = put(w, "    ");
  w = put(w, first);
  w = put(w, "  ");
  w = put(w, second);
  w = put(w, "  ");
  w = tessaro_types::write_mps(w, value);
  *w++ = '\n';
  cursor.advance(w);
}

void put_bound(TextCursor& cursor, std::string_view kind, std::string_view name, const double* value) {
  char* w = cursor.room(16 + name.size() + tessaro_types::kNumberTextMost + 1);
  *w++ = ' ';
  w = put(w, kind);
  w = put(w, " BND1      ");
  w = put(w, name);
  if (value) {
    w = put(w, "  ");
    w = tessaro_types::write_mps(w, *value);
  }
  *w++ = '\n';
  cursor.advance(w);
}

void put_bounds(TextCursor& cursor, const Variable& variable) {
  const std::string_view name = variable.name.view();
  const Bound& lower = variable.bounds.lower;
  const Bound& upper = variable.bounds.upper;
  const double l = lower.value();
  const double u = upper.value();
  if (variable.vtype == Vtype::Binary) return put_bound(cursor, "BV", name, nullptr);
  // Spin and inverted binary variables were refused by the variable check.
  const bool integer = variable.vtype == Vtype::Integer;
  if (!lower.is_bounded() && !upper.is_bounded()) {
    put_bound(cursor, "FR", name, nullptr);
  } else if (!lower.is_bounded()) {
    put_bound(cursor, "MI", name, nullptr);
    put_bound(cursor, integer ? "UI" : "UP", name, &u);
  } else if (!integer) {
    if (l != 0.0) put_bound(cursor, "LO", name, &l);
    if (upper.is_bounded()) put_bound(cursor, "UP", name, &u);
  } else if (!upper.is_bounded()) {
    put_bound(cursor, "LI", name, &l);
  } else if (std::fabs(l - u) < kEpsilon) {
    put_bound(cursor, "FX", name, &l);
  } else {
    put_bound(cursor, "LI", name, &l);
    put_bound(cursor, "UI", name, &u);
  }
}

// The text, one section after the other; every refusal comes in the order of the sections.
class MpsWriter {
 public:
  explicit MpsWriter(const Model& model)
      : model_(model),
        constraints_(model.constraints()),
        variables_(model.environment()),
        numbered_in_use_order_(variables_.model_env().num_names() == variables_.model_env().num_variables()) {}

  std::string write() && {
    write_head();
    write_rows();
    check_variables();
    gather_terms(model_.objective(), 0, quadratic_objective_, "MPS files cannot contain higher-order objective terms");
    std::uint32_t k = 0;
    for (const auto& entry : constraints_) {
      gather_terms(entry.second.lhs(), row_of(k++), quadratic_rows_,
                   "MPS files cannot contain higher-order constraint terms");
    }
    reserve_text();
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
  void reserve_linear(std::size_t count);
  void reserve_text();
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
  std::vector<std::uint32_t> column_counts_;  // the linear entries of each column (by number)
  // Every variable was numbered where the terms first show it, in the order of the sections
  // (objective, then rows): no term was left out for its coefficient 0, none is of another
  // environment, no two variables share a name (which would share a number).
  bool numbered_in_use_order_;
  std::vector<QuadraticEntry> quadratic_objective_;
  std::vector<QuadraticEntry> quadratic_rows_;
};

void MpsWriter::write_head() {
  out_ += "NAME          ";
  out_ += model_.name();
  out_ += "\nOBJSENSE\n";
  out_ += model_.sense() == tessaro_types::Sense::Maximize ? " MAX\n" : " MIN\n";
}

// ROWS; the stored linear terms are counted on the way, so that their table is reserved without
// another walk over the constraints.
void MpsWriter::write_rows() {
  rows_.reserve(constraints_.size() + 1);
  rhs_.reserve(constraints_.size());
  rows_.add(kObjectiveRow);
  out_ += "ROWS\n N  OBJ\n";
  TextCursor cursor(out_);
  std::string numbered;  // the name of a row without a key
  std::size_t stored = model_.objective().linear_store().size();
  for (const auto& [key, constraint] : constraints_) {
    stored += constraint.lhs().linear_store().size();
    if (key.empty()) numbered = "C" + std::to_string(rows_.size() - 1);
    const std::string_view row = key.empty() ? std::string_view(numbered) : std::string_view(key);
    rows_.add(row);
    check_row_key(row);
    rhs_.push_back(constraint.rhs());
    char* w = cursor.room(5 + row.size());
    *w++ = ' ';
    switch (constraint.comparator()) {
      case Comparator::Eq: *w++ = 'E'; break;
      case Comparator::Le: *w++ = 'L'; break;
      case Comparator::Ge: *w++ = 'G'; break;
    }
    w = put(w, "  ");
    w = put(w, row);
    *w++ = '\n';
    cursor.advance(w);
  }
  reserve_linear(stored);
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

// Room for `count` linear entries: every stored linear term (those of coefficient 0 too), counted
// while the rows are written.
void MpsWriter::reserve_linear(std::size_t count) {
  linear_.reserve(count);
  tessaro_util::prefer_huge_pages(linear_.data(), count * sizeof(LinearEntry));
}

// Room for the rest of the text at once, reckoned from the names' average lengths and numbers of
// up to 24 characters (more than most take): a text that outgrows its room is moved whole, while
// room never written costs nothing but addresses.
void MpsWriter::reserve_text() {
  const std::size_t name = variables_.size() == 0 ? 0 : variables_.name_chars() / variables_.size() + 1;
  const std::size_t row = rows_.chars() / rows_.size() + 1;
  constexpr std::size_t kNumber = 25;  // with the line's end
  const std::size_t quadratic = quadratic_objective_.size() + quadratic_rows_.size();
  const std::size_t size = out_.size() + 4096 + linear_.size() * (8 + name + row + kNumber) +
                           rhs_.size() * (16 + row + kNumber) + variables_.size() * 2 * (16 + name + kNumber) +
                           quadratic * 2 * (8 + 2 * name + kNumber) + rows_.size() * (16 + row);
  out_.reserve(size);
  tessaro_util::prefer_huge_pages(out_.data(), out_.capacity());
}

// The linear and quadratic terms of `expression` into the tables; `higher_order` names the
// refusal of a term with three or more variables.
void MpsWriter::gather_terms(const Expression& expression, std::uint32_t row, std::vector<QuadraticEntry>& quadratic,
                             const char* higher_order) {
  const tessaro_core::ArcEnv& env = expression.env();
  std::size_t linear_met = 0;
  std::size_t quadratic_met = 0;
  expression.for_each_item([&](const TermView& term) {
    switch (term.ids.size()) {
      case 0: break;
      case 1: {
        const std::uint32_t column = variables_.number(env, term.ids[0]);
        if (column >= column_counts_.size()) column_counts_.resize(std::size_t{column} + 1, 0);
        ++column_counts_[column];
        linear_.push_back({column, row, term.bias});
        ++linear_met;
        break;
      }
      case 2: {
        const std::uint32_t first = variables_.number(env, term.ids[0]);
        quadratic.push_back({row, first, variables_.number(env, term.ids[1]), term.bias});
        ++quadratic_met;
        break;
      }
      default: fail(higher_order);
    }
    return true;
  });
  if (numbered_in_use_order_) {
    numbered_in_use_order_ = env.id() == variables_.model_env().id() &&
                             linear_met == expression.linear_store().size() &&
                             quadratic_met == stored_pairs(expression);
  }
}

// Whether the model's environment has an integer variable of the column's name.
bool MpsWriter::is_integer(std::uint32_t column) const {
  if (!integer_names_.empty()) return integer_names_.contains(variables_.name(column));
  const Variable* variable = variables_.model_variable(column);
  return variable != nullptr && variable->vtype == Vtype::Integer;
}

// The columns in ascending byte order of their names, the integer ones between markers.
void MpsWriter::write_columns() {
  ColumnGroups groups = group_by_column(std::move(linear_), column_counts_);
  sort_by_name(groups.columns, variables_);
  out_ += "COLUMNS\n";
  TextCursor cursor(out_);
  const auto put_marker = [&](std::string_view marker) { cursor.advance(put(cursor.room(marker.size()), marker)); };
  bool in_integers = false;
  for (const std::uint32_t column : groups.columns) {
    const bool integer = is_integer(column);
    if (integer != in_integers) put_marker(integer ? kIntOrg : kIntEnd);
    in_integers = integer;
    const std::string_view name = variables_.name(column);
    for (std::uint32_t k = groups.starts[column]; k < groups.starts[column + 1]; ++k) {
      const LinearEntry& entry = groups.entries[k];
      put_fields(cursor, name, rows_[entry.row], entry.coefficient);
    }
  }
  if (in_integers) put_marker(kIntEnd);
}

void MpsWriter::write_rhs() {
  out_ += "RHS\n";
  TextCursor cursor(out_);
  for (std::uint32_t k = 0; k < rhs_.size(); ++k) put_fields(cursor, kRhsVector, rows_[row_of(k)], rhs_[k]);
  const double constant = model_.objective().offset();
  if (constant != 0.0 || std::isnan(constant)) put_fields(cursor, kRhsVector, kObjectiveRow, -constant);
}

// The variables in the order the terms first show them: when the numbers were given in that
// order, by number; otherwise found again by a walk over the terms.
void MpsWriter::write_bounds() {
  out_ += "BOUNDS\n";
  TextCursor cursor(out_);
  if (numbered_in_use_order_) {
    for (std::uint32_t number = 0; number < variables_.size(); ++number) {
      put_bounds(cursor, *variables_.model_variable(number));
    }
    return;
  }
  for (const tessaro_core::VarRef& var : variables_.used_by_model(model_)) put_bounds(cursor, variables_.variable(var));
}

// Diagonal entries doubled.
void MpsWriter::write_quadobj() {
  if (quadratic_objective_.empty()) return;
  out_ += "QUADOBJ\n";
  TextCursor cursor(out_);
  for (const QuadraticEntry& entry : quadratic_objective_) {
    const bool diagonal = entry.first == entry.second;
    put_fields(cursor, variables_.name(entry.first), variables_.name(entry.second),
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
  TextCursor cursor(out_);
  for (const auto& [begin, end] : blocks) {
    const std::string_view row = rows_[quadratic_rows_[begin].row];
    char* w = put(cursor.room(12 + row.size()), "QCMATRIX   ");
    w = put(w, row);
    *w++ = '\n';
    cursor.advance(w);
    for (std::size_t k = begin; k < end; ++k) {
      const QuadraticEntry& entry = quadratic_rows_[k];
      const std::string_view first = variables_.name(entry.first);
      const std::string_view second = variables_.name(entry.second);
      if (entry.first == entry.second) {
        put_fields(cursor, first, second, entry.coefficient);
      } else {
        put_fields(cursor, first, second, entry.coefficient / 2.0);
        put_fields(cursor, second, first, entry.coefficient / 2.0);
      }
    }
  }
}

}  // namespace

std::string build_mps_string(const Model& model) { return MpsWriter(model).write(); }

}  // namespace tessaro_translate::mps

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
#include "translate/written_names.hpp"
#include "types/number_text.hpp"
#include "types/text_case.hpp"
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
// The names of the right-hand side's and the bounds' vectors, unless a row or column has one.
constexpr std::string_view kRhsVector = "RHS";
constexpr std::string_view kBoundVector = "BND";
constexpr std::string_view kIntOrg = "    MARK0000  'MARKER'                 'INTORG'\n";
constexpr std::string_view kIntEnd = "    MARK0000  'MARKER'                 'INTEND'\n";

[[noreturn]] void fail(std::string text) { throw TessaroError(ErrorKind::Translation, std::move(text)); }

// A name of one field of at most `longest` bytes: an empty one or one that holds white space
// would shift a line's fields ("x c 7" is x's coefficient 7 in row c), a longer one would be
// misread (kLongestMpsRow, kLongestMpsColumn), a control character ends the line to Gurobi.
void check_field(std::string_view what, std::string_view name, std::size_t longest) {
  if (name.size() <= longest && !name.empty() && is_printable_ascii(name)) return;
  if (name.size() > longest) {
    std::string note = "CBC misreads MPS names of more than " + std::to_string(longest) +
                       " characters (HiGHS, SCIP, Gurobi, CPLEX and Xpress read up to 255)";
    if (name.size() <= kLongestLpName) note += "; LP files carry it";
    refuse_name(what, name, "MPS", {}, note);
  }
  if (!is_one_word(name)) refuse_name(what, name, "MPS", {}, "a name of an MPS line is one field without white space");
  check_control_characters(what, name, "MPS");
}

// A key that reads back as the objective row, or not as one field.
void check_row_key(std::string_view key) {
  if (key == kObjectiveRow) throw unwritable_name("constraint name", key, "MPS");
  check_field("constraint name", key, kLongestMpsRow);
}

// A column's name starts its lines in COLUMNS, QUADOBJ and QCMATRIX, and stands in a field of its
// BOUNDS lines. HiGHS takes a line whose first word is a section header (mps_column_keywords), in
// any letter case and indented or not, for that header, and reads the lines after it there: the
// column's coefficients would be lost, or read as products.
void check_column_name(std::string_view name) {
  check_field("variable name", name, kLongestMpsColumn);
  if (!mps_column_keywords().contains(name)) return;
  refuse_name("variable name", name, "MPS", {},
              "a line that starts with it is a section header to readers that take a header from the first word "
              "of a line (HiGHS); LP files carry it");
}

// The readers trim the rest of the NAME line: white space at an end of the name would be lost.
void check_mps_model_name(std::string_view name) {
  check_model_name(name, "MPS");
  if (tessaro_types::trim_white_space(name).size() == name.size()) return;
  tessaro_error::TessaroError error = unwritable_name("model name", name, "MPS");
  error.add_note("MPS readers trim the white space at the ends of the NAME line; LP files carry it");
  throw error;
}

// A product's coefficient as the QCMATRIX section holds it, half in each of the two mirrored
// entries: refused when the halves would not add up to it again (an odd multiple of the smallest
// subnormal).
bool halves_add_up(double coefficient) { return coefficient / 2.0 * 2.0 == coefficient; }

[[noreturn]] void refuse_halves(double coefficient) {
  std::string text = "cannot write the coefficient ";
  tessaro_types::append_plain(text, coefficient);
  text += " to an MPS file: the halves a QCMATRIX section holds of it would not read back as it";
  fail(std::move(text));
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

// Row 0 is the objective's; row k + 1 that of the constraint at position k.
std::uint32_t row_of(std::uint32_t constraint) { return constraint + 1; }

// The linear entries as the terms give them, and the entries of each column (by number).
struct LinearTable {
  std::vector<LinearEntry> entries;
  std::vector<std::uint32_t> counts;
};

// The linear entries grouped by column, each group in the order added.
struct ColumnGroups {
  std::vector<std::uint32_t> starts;  // group c is entries[starts[c], starts[c + 1])
  std::vector<std::uint32_t> columns;  // the columns that have entries, in ascending byte order of their names
  const LinearEntry* entries = nullptr;  // in one of the two tables below
  std::vector<LinearEntry> linear;
  std::unique_ptr<LinearEntry[]> buffer;
};

// A counting sort by column: stable, so each column keeps its entries' order. It runs as passes
// over digits of the column's bits of at most 12 bits each, the lowest first: one pass up to 4096
// columns; over more, each pass writes to few places at a time, where one pass would write all
// over a table larger than the caches.
ColumnGroups group_by_column(LinearTable table) {
  constexpr unsigned kMostDigitBits = 12;
  const std::vector<std::uint32_t>& counts = table.counts;
  const std::size_t column_count = counts.size();
  const std::size_t size = table.entries.size();
  ColumnGroups groups;
  groups.starts.assign(column_count + 1, 0);
  for (std::uint32_t c = 0; c < column_count; ++c) {
    if (counts[c] != 0) groups.columns.push_back(c);
    groups.starts[c + 1] = groups.starts[c] + counts[c];
  }
  groups.linear = std::move(table.entries);
  groups.buffer = std::make_unique_for_overwrite<LinearEntry[]>(size);
  tessaro_util::prefer_huge_pages(groups.buffer.get(), size * sizeof(LinearEntry));
  const unsigned bits = column_count <= 1 ? 0 : static_cast<unsigned>(std::bit_width(column_count - 1));
  const unsigned passes = std::max(1u, (bits + kMostDigitBits - 1) / kMostDigitBits);
  const unsigned digit_bits = bits / passes;  // the last pass takes the rest
  LinearEntry* from = groups.linear.data();
  LinearEntry* to = groups.buffer.get();
  std::vector<std::uint32_t> next;
  for (unsigned pass = 0, shift = 0; pass < passes; ++pass, shift += digit_bits) {
    const bool last = pass + 1 == passes;
    const std::uint32_t mask = last ? ~std::uint32_t{0} : (std::uint32_t{1} << digit_bits) - 1;
    next.clear();
    if (last) {
      // The entries of digit d start where column d << shift does.
      for (std::size_t column = 0; column < column_count; column += std::size_t{1} << shift) {
        next.push_back(groups.starts[column]);
      }
    } else {
      // The entries of digit d start after those of the lower digits.
      next.assign(std::size_t{mask} + 1, 0);
      for (std::uint32_t c = 0; c < column_count; ++c) next[(c >> shift) & mask] += counts[c];
      std::uint32_t start = 0;
      for (std::uint32_t& slot : next) start += std::exchange(slot, start);
    }
    for (std::size_t k = 0; k < size; ++k) to[next[(from[k].column >> shift) & mask]++] = from[k];
    std::swap(from, to);
  }
  groups.entries = from;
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

// What the sections read, gathered from the model once: the constructor checks the model and fills
// every member, in the order of the sections, so that every refusal comes in that order; the
// sections only read.
class Gathered {
 public:
  explicit Gathered(const Model& model);

  // Whether the model's environment has an integer variable of the column's name.
  bool is_integer(std::uint32_t column) const {
    if (!integer_names_.empty()) return integer_names_.contains(variables.name(column));
    const Variable* variable = variables.model_variable(column);
    return variable != nullptr && variable->vtype == Vtype::Integer;
  }

  const Model& model;
  // The columns: numbered where the terms first show them, the objective's first, then the rows'.
  TermVariables variables;
  PackedNames rows;  // by row number: "OBJ", then each constraint's name
  std::vector<double> rhs;  // by constraint
  ColumnGroups linear;
  std::vector<QuadraticEntry> quadratic_objective;
  std::vector<QuadraticEntry> quadratic_rows;
  // The variables whose bounds are written, in the order the terms first show them.
  std::vector<const Variable*> bounds;
  // The vectors' names, each padded with blanks so that the field after it starts in the 15th
  // column of its lines; the bounds' with the blank before it.
  std::string rhs_vector;
  std::string bound_vector;

 private:
  // Keeps the number of a name that a vector's name may take: a vector's stem followed by a number
  // as std::to_string writes it (no sign, no leading 0; of up to ten digits, more than a model's
  // names can take).
  void note_vector_name(std::string_view name) {
    if (name.size() < 4 || name.size() > 13 || (name[0] != 'R' && name[0] != 'B') || name[3] == '0') return;
    std::vector<std::uint64_t>* taken = name.starts_with(kRhsVector)     ? &rhs_numbers_
                                        : name.starts_with(kBoundVector) ? &bound_numbers_
                                                                         : nullptr;
    if (taken == nullptr) return;
    std::uint64_t number = 0;
    for (const char c : name.substr(3)) {
      if (c < '0' || c > '9') return;
      number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    taken->push_back(number);
  }
  void name_vectors();
  void move_constants();
  void check_bounds() const;
  std::size_t gather_rows();
  void check_products_row() const;
  void check_variables();
  bool gather_terms(const Expression& expression, std::uint32_t row, std::vector<QuadraticEntry>& quadratic,
                    const char* higher_order, LinearTable& table);
  void gather_bounds(bool numbered_in_use_order);

  // The first coefficient met that the text cannot carry, refused once the terms are gathered, so
  // that a term of higher order, met later, is refused first.
  struct Unwritable {
    void note(double value, bool halves) {
      if (met) return;
      met = true;
      coefficient = value;
      halved = halves;
    }
    void refuse() const {
      if (!met) return;
      if (halved) refuse_halves(coefficient);
      check_finite_coefficient(coefficient, "MPS");
    }
    bool met = false;
    bool halved = false;  // a product's whose halves would not add up to it
    double coefficient = 0.0;
  } unwritable_;

  bool constants_ = false;  // a row's left-hand side holds a constant that is not 0
  // The numbers of the rows' and columns' names that a vector's name may take, by stem.
  std::vector<std::uint64_t> rhs_numbers_;
  std::vector<std::uint64_t> bound_numbers_;

  // The names of the integer variables of the model's environment, when two of its variables
  // share a name; otherwise a column's own variable tells, which costs less than a look-up by name.
  std::unordered_set<std::string_view, tessaro_core::StringHash, std::equal_to<>> integer_names_;
};

Gathered::Gathered(const Model& model) : model(model), variables(model.environment()) {
  LinearTable table;
  const std::size_t stored = gather_rows();
  table.entries.reserve(stored);
  tessaro_util::prefer_huge_pages(table.entries.data(), stored * sizeof(LinearEntry));
  check_variables();
  // Every variable is numbered where the terms first show it, in the order of the sections, when
  // no term is left out for its coefficient 0, none is of another environment, and no two variables
  // share a name (which would share a number).
  bool numbered_in_use_order = variables.model_env().num_names() == variables.model_env().num_variables();
  numbered_in_use_order &= gather_terms(model.objective(), 0, quadratic_objective,
                                        "MPS files cannot contain higher-order objective terms", table);
  std::uint32_t k = 0;
  for (const auto& entry : model.constraints()) {
    numbered_in_use_order &= gather_terms(entry.second.lhs(), row_of(k++), quadratic_rows,
                                          "MPS files cannot contain higher-order constraint terms", table);
  }
  gather_bounds(numbered_in_use_order);
  for (std::uint32_t number = 0; number < variables.size(); ++number) {
    check_column_name(variables.name(number));
    note_vector_name(variables.name(number));
  }
  unwritable_.refuse();
  if (constants_) move_constants();
  check_bounds();
  if (!quadratic_objective.empty()) check_products_row();
  // Every column has a number below the table's size: those of quadratic terms only too, and those
  // whose terms all have coefficient 0, which gather_bounds numbered.
  table.counts.resize(variables.size(), 0);
  linear = group_by_column(std::move(table));
  // A column without a linear coefficient gets a line of coefficient 0 in the objective row when it
  // is integer or in a quadratic term: an integer column shows its type by the markers around its
  // COLUMNS lines (else only its bounds would tell, and free (FR) and fixed (FX) ones would read as
  // real), and a column named only in QUADOBJ or QCMATRIX is dropped by some readers with its
  // products (SCIP) or refused (Gurobi).
  std::vector<bool> in_products;
  if (!quadratic_objective.empty() || !quadratic_rows.empty()) {
    in_products.assign(variables.size(), false);
    for (const auto* entries : {&quadratic_objective, &quadratic_rows}) {
      for (const QuadraticEntry& entry : *entries) in_products[entry.first] = in_products[entry.second] = true;
    }
    for (std::uint32_t column = 0; column < variables.size(); ++column) {
      if (!in_products[column]) continue;
      const std::string_view misread = mps_column_misreading(variables.name(column)).product_lines;
      if (!misread.empty()) refuse_name("variable name", variables.name(column), "MPS", misread, {});
    }
  }
  for (std::uint32_t column = 0; column < variables.size(); ++column) {
    if (linear.starts[column] != linear.starts[column + 1]) continue;
    if (is_integer(column) || (!in_products.empty() && in_products[column])) linear.columns.push_back(column);
  }
  sort_by_name(linear.columns, variables);
  name_vectors();
}

// A row's left-hand-side constant c moves to its right-hand side: rhs - c.
void Gathered::move_constants() {
  std::uint32_t k = 0;
  for (const auto& entry : model.constraints()) {
    rhs[k] = written_rhs(rows[row_of(k)], rhs[k], entry.second.lhs().offset(), "MPS");
    ++k;
  }
}

// Whether put_bounds writes a line for the variable: for every one but a real one in [0, inf).
bool has_bound_lines(const Variable& variable) {
  const Bound& lower = variable.bounds.lower;
  return variable.vtype != Vtype::Real || !writes_lower(lower) || lower.value() != 0.0 ||
         writes_upper(variable.bounds.upper);
}

// The bounds the BOUNDS lines write, none of which may be NaN (a binary variable's are not written),
// and the names they write.
void Gathered::check_bounds() const {
  for (const Variable* variable : bounds) {
    const std::string_view name = variable->name.view();
    if (variable->vtype != Vtype::Binary) check_bound_numbers(name, variable->bounds, "MPS");
    const std::string_view misread = mps_column_misreading(name).bound_lines;
    if (!misread.empty() && has_bound_lines(*variable)) refuse_name("variable name", name, "MPS", misread, {});
  }
}

// "RHS1" and "BND1", or where a row or column has such a name, the stem followed by the first number
// that makes a name none has: HiGHS reads the lines of a row named "RHS1", or of a column named
// "BND1", as lines without the vector's name, another model.
void Gathered::name_vectors() {
  const auto free_name = [](std::string_view stem, const std::vector<std::uint64_t>& taken, std::size_t width) {
    // The first number from 1 that no name holds, one of 1 ... taken.size() + 1.
    std::vector<bool> held(taken.size() + 2, false);
    for (const std::uint64_t number : taken) {
      if (number < held.size()) held[number] = true;
    }
    std::size_t k = 1;
    while (held[k]) ++k;
    std::string name(stem);
    name += std::to_string(k);
    if (name.size() < width) name.resize(width, ' ');
    return name;
  };
  rhs_vector = free_name(kRhsVector, rhs_numbers_, 8);
  // A bound line writes the column's name right after the vector's: a name of ten characters or more
  // ("BND1000000", where a million columns take the numbers below) takes the blanks of a field.
  bound_vector = " " + free_name(kBoundVector, bound_numbers_, 10);
  if (bound_vector.back() != ' ') bound_vector += "  ";
}

// SCIP carries a quadratic objective as a row it names "qmatrix", and reads the QCMATRIX block of a
// constraint of that name into that row: the constraint's products would move to the objective.
void Gathered::check_products_row() const {
  constexpr std::string_view kScipObjectiveRow = "qmatrix";
  for (const QuadraticEntry& entry : quadratic_rows) {
    if (rows[entry.row] != kScipObjectiveRow) continue;
    tessaro_error::TessaroError error = unwritable_name("constraint name", kScipObjectiveRow, "MPS");
    error.add_note("SCIP names the row of a quadratic objective so and reads the constraint's products into it; "
                   "LP files carry it");
    throw error;
  }
}

// The rows' names and right-hand sides; says how many linear terms the expressions store (those
// of coefficient 0 too), so that their table is reserved without another walk.
std::size_t Gathered::gather_rows() {
  const tessaro_core::ConstraintCollection& constraints = model.constraints();
  rows.reserve(constraints.size() + 1);
  rhs.reserve(constraints.size());
  rows.add(kObjectiveRow);
  std::string numbered;  // the name of a row without a key
  std::size_t stored = model.objective().linear_store().size();
  for (const auto& [key, constraint] : constraints) {
    stored += constraint.lhs().linear_store().size();
    if (key.empty()) numbered = "C" + std::to_string(rows.size() - 1);
    const std::string_view row = key.empty() ? std::string_view(numbered) : std::string_view(key);
    check_row_key(row);
    note_vector_name(row);
    rows.add(row);
    rhs.push_back(constraint.rhs());
    constants_ |= constraint.lhs().offset() != 0.0;
  }
  return stored;
}

void Gathered::check_variables() {
  const tessaro_core::Environment& env = variables.model_env();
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

// The linear and quadratic terms of `expression` into the tables; `higher_order` names the
// refusal of a term with three or more variables. Says whether every term the expression stores
// was met and is of the model's environment.
bool Gathered::gather_terms(const Expression& expression, std::uint32_t row, std::vector<QuadraticEntry>& quadratic,
                            const char* higher_order, LinearTable& table) {
  const tessaro_core::ArcEnv& env = expression.env();
  std::size_t linear_met = 0;
  std::size_t quadratic_met = 0;
  expression.for_each_item([&](const TermView& term) {
    switch (term.ids.size()) {
      case 0: break;
      case 1: {
        if (!std::isfinite(term.bias)) unwritable_.note(term.bias, false);
        const std::uint32_t column = variables.number(env, term.ids[0]);
        if (column >= table.counts.size()) table.counts.resize(std::size_t{column} + 1, 0);
        ++table.counts[column];
        table.entries.push_back({column, row, term.bias});
        ++linear_met;
        break;
      }
      case 2: {
        const std::uint32_t first = variables.number(env, term.ids[0]);
        const std::uint32_t second = variables.number(env, term.ids[1]);
        // The objective's squares are written doubled, the rows' products halved.
        const double written = row == 0 && first == second ? term.bias * 2.0 : term.bias;
        if (!std::isfinite(written)) {
          unwritable_.note(written, false);
        } else if (row != 0 && first != second && !halves_add_up(term.bias)) {
          unwritable_.note(term.bias, true);
        }
        quadratic.push_back({row, first, second, term.bias});
        ++quadratic_met;
        break;
      }
      default: fail(higher_order);
    }
    return true;
  });
  return env.id() == variables.model_env().id() && linear_met == expression.linear_store().size() &&
         quadratic_met == stored_pairs(expression);
}

// When the numbers were given in the order the terms first show the variables, by number;
// otherwise found again (and numbered) by a walk over the terms, which costs about a tenth of the
// whole text.
void Gathered::gather_bounds(bool numbered_in_use_order) {
  if (numbered_in_use_order) {
    bounds.reserve(variables.size());
    for (std::uint32_t number = 0; number < variables.size(); ++number) {
      bounds.push_back(variables.model_variable(number));
    }
    return;
  }
  // Numbered too, as a variable whose terms all have coefficient 0 has no number yet.
  for (const tessaro_core::VarRef& var : variables.used_by_model(model)) {
    bounds.push_back(&variables.variable(var));
    variables.number(var);
  }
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

// `vector`: the text between the kind and the name (" BND1      ").
void put_bound(TextCursor& cursor, std::string_view vector, std::string_view kind, std::string_view name,
               const double* value) {
  char* w = cursor.room(3 + vector.size() + name.size() + tessaro_types::kNumberTextMost + 1);
  *w++ = ' ';
  w = put(w, kind);
  w = put(w, vector);
  w = put(w, name);
  if (value) {
    w = put(w, "  ");
    w = tessaro_types::write_mps(w, *value);
  }
  *w++ = '\n';
  cursor.advance(w);
}

// A lower bound of -inf and an upper bound of +inf are written as none (MI, FR, no UP line). A real
// lower bound of 0 is written only beside a negative upper bound: Gurobi, CPLEX and CBC read a lone
// negative UP line as the upper bound of a column of lower bound -inf.
void put_bounds(TextCursor& cursor, std::string_view vector, const Variable& variable) {
  const std::string_view name = variable.name.view();
  const Bound& lower = variable.bounds.lower;
  const Bound& upper = variable.bounds.upper;
  const double l = lower.value();
  const double u = upper.value();
  if (variable.vtype == Vtype::Binary) return put_bound(cursor, vector, "BV", name, nullptr);
  // Spin and inverted binary variables were refused by the variable check.
  const bool integer = variable.vtype == Vtype::Integer;
  const bool has_lower = writes_lower(lower);
  const bool has_upper = writes_upper(upper);
  if (!has_lower && !has_upper) {
    put_bound(cursor, vector, "FR", name, nullptr);
  } else if (!has_lower) {
    put_bound(cursor, vector, "MI", name, nullptr);
    put_bound(cursor, vector, integer ? "UI" : "UP", name, &u);
  } else if (!integer) {
    if (l != 0.0 || (has_upper && u < 0.0)) put_bound(cursor, vector, "LO", name, &l);
    if (has_upper) put_bound(cursor, vector, "UP", name, &u);
  } else if (!has_upper) {
    put_bound(cursor, vector, "LI", name, &l);
  } else if (std::fabs(l - u) < kEpsilon) {
    put_bound(cursor, vector, "FX", name, &l);
  } else {
    put_bound(cursor, vector, "LI", name, &l);
    put_bound(cursor, vector, "UI", name, &u);
  }
}

// Room for the whole text at once, reckoned from the names' average lengths and numbers of up to
// 24 characters (more than most take): a text that outgrows its room is moved whole, while room
// never written costs nothing but addresses.
std::size_t text_room(const Gathered& g) {
  const TermVariables& variables = g.variables;
  const std::size_t name = variables.size() == 0 ? 0 : variables.name_chars() / variables.size() + 1;
  const std::size_t row = g.rows.chars() / g.rows.size() + 1;
  constexpr std::size_t kNumber = 25;  // with the line's end
  const std::size_t quadratic = g.quadratic_objective.size() + g.quadratic_rows.size();
  return 4096 + g.model.name().size() + g.linear.starts.back() * (8 + name + row + kNumber) +
         g.rhs.size() * (16 + row + kNumber) + variables.size() * 2 * (16 + name + kNumber) +
         quadratic * 2 * (8 + 2 * name + kNumber) + g.rows.size() * 2 * (16 + row);
}

void write_head(const Gathered& g, TextCursor& cursor) {
  cursor.append("NAME          ");
  cursor.append(g.model.name());
  cursor.append("\nOBJSENSE\n");
  cursor.append(g.model.sense() == tessaro_types::Sense::Maximize ? " MAX\n" : " MIN\n");
}

void write_rows(const Gathered& g, TextCursor& cursor) {
  cursor.append("ROWS\n N  OBJ\n");
  std::uint32_t k = 0;
  for (const auto& entry : g.model.constraints()) {
    const std::string_view row = g.rows[row_of(k++)];
    char* w = cursor.room(5 + row.size());
    *w++ = ' ';
    switch (entry.second.comparator()) {
      case Comparator::Eq: *w++ = 'E'; break;
      case Comparator::Le: *w++ = 'L'; break;
      case Comparator::Ge: *w++ = 'G'; break;
    }
    w = put(w, "  ");
    w = put(w, row);
    *w++ = '\n';
    cursor.advance(w);
  }
}

// The columns in ascending byte order of their names, the integer ones between markers.
void write_columns(const Gathered& g, TextCursor& cursor) {
  cursor.append("COLUMNS\n");
  const ColumnGroups& groups = g.linear;
  bool in_integers = false;
  for (const std::uint32_t column : groups.columns) {
    const bool integer = g.is_integer(column);
    if (integer != in_integers) cursor.append(integer ? kIntOrg : kIntEnd);
    in_integers = integer;
    const std::string_view name = g.variables.name(column);
    if (groups.starts[column] == groups.starts[column + 1]) put_fields(cursor, name, kObjectiveRow, 0.0);
    for (std::uint32_t k = groups.starts[column]; k < groups.starts[column + 1]; ++k) {
      const LinearEntry& entry = groups.entries[k];
      put_fields(cursor, name, g.rows[entry.row], entry.coefficient);
    }
  }
  if (in_integers) cursor.append(kIntEnd);
}

void write_rhs(const Gathered& g, TextCursor& cursor) {
  cursor.append("RHS\n");
  for (std::uint32_t k = 0; k < g.rhs.size(); ++k) put_fields(cursor, g.rhs_vector, g.rows[row_of(k)], g.rhs[k]);
  const double constant = g.model.objective().offset();
  if (constant != 0.0 || std::isnan(constant)) put_fields(cursor, g.rhs_vector, kObjectiveRow, -constant);
}

void write_bounds(const Gathered& g, TextCursor& cursor) {
  cursor.append("BOUNDS\n");
  for (const Variable* variable : g.bounds) put_bounds(cursor, g.bound_vector, *variable);
}

// Diagonal entries doubled.
void write_quadobj(const Gathered& g, TextCursor& cursor) {
  if (g.quadratic_objective.empty()) return;
  cursor.append("QUADOBJ\n");
  for (const QuadraticEntry& entry : g.quadratic_objective) {
    const bool diagonal = entry.first == entry.second;
    put_fields(cursor, g.variables.name(entry.first), g.variables.name(entry.second),
               diagonal ? entry.coefficient * 2.0 : entry.coefficient);
  }
}

// One block per quadratic row, the rows in byte order of their names; each row's entries are
// contiguous and in the order met. Off-diagonal entries are written as two halves.
void write_qcmatrix(const Gathered& g, TextCursor& cursor) {
  const std::vector<QuadraticEntry>& entries = g.quadratic_rows;
  std::vector<std::pair<std::size_t, std::size_t>> blocks;  // [begin, end) in entries
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (k == 0 || entries[k].row != entries[k - 1].row) blocks.emplace_back(k, k);
    blocks.back().second = k + 1;
  }
  std::sort(blocks.begin(), blocks.end(),
            [&](const auto& a, const auto& b) { return g.rows[entries[a.first].row] < g.rows[entries[b.first].row]; });
  for (const auto& [begin, end] : blocks) {
    cursor.append("QCMATRIX   ");
    cursor.append(g.rows[entries[begin].row]);
    cursor.append('\n');
    for (std::size_t k = begin; k < end; ++k) {
      const QuadraticEntry& entry = entries[k];
      const std::string_view first = g.variables.name(entry.first);
      const std::string_view second = g.variables.name(entry.second);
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

std::string build_mps_string(const Model& model) {
  check_mps_model_name(model.name());
  const Gathered gathered(model);
  std::string out;
  out.reserve(text_room(gathered));
  tessaro_util::prefer_huge_pages(out.data(), out.capacity());
  {
    TextCursor cursor(out);
    for (const auto section : {write_head, write_rows, write_columns, write_rhs, write_bounds, write_quadobj,
                               write_qcmatrix}) {
      section(gathered, cursor);
    }
    cursor.append("ENDATA");
  }
  return out;
}

}  // namespace tessaro_translate::mps

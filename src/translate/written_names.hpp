// The rule of the names the LP and MPS writers put into their text, as data: for each format and
// each place a name stands in (a variable, a row, the model), the words that a tried reader takes
// for a keyword, the characters and forms that a tried reader reads as something else, and the
// longest name a tried reader keeps whole; and the refusals the two writers share. The readers
// tried: this module's, HiGHS, SCIP, Gurobi, CPLEX, Xpress, CBC and GLPK. A name is refused only
// where one of them reads the file without an error as another model and no layout of the writer
// avoids it; a name that a reader refuses loudly is written.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "types/bounds.hpp"

namespace tessaro_translate {

// Words (of one word, or of two words that a blank parts) that readers take for a keyword in any
// letter case, and the filter that passes over most names without upper-casing them, computed
// from the words: their first letters and the length of the longest.
class ReservedWords {
 public:
  ReservedWords(std::initializer_list<std::string_view> words);

  // Whether `name`, in upper case, is one of the words; the two words of one with a blank are
  // matched across any white space between them ("Such  That").
  bool contains(std::string_view name) const;
  // Whether `word`, in upper case, is the first word of one of the words of two.
  bool begins_pair(std::string_view word) const;
  // Whether `first` and `second` are the two words of one of the words of two.
  bool is_pair(std::string_view first, std::string_view second) const;

  const std::vector<std::string>& words() const noexcept { return words_; }
  // Adds or removes a word (upper case); the filter follows. For tests of the rule.
  void add(std::string_view word);
  void remove(std::string_view word);

 private:
  void compute_filter();
  bool may_hold(std::string_view name) const noexcept;

  std::vector<std::string> words_;  // upper case
  std::array<bool, 128> initials_{};  // the ASCII first bytes that may start one of the words
  std::size_t longest_ = 0;  // the most bytes a name that upper-cases to one of them has
};

// The section keywords that some reader takes for a header wherever they stand on a line, in any
// letter case: an LP variable of such a name would end the file, turn the sense or open another
// section in the midst of a type section.
ReservedWords& lp_keywords();
// The headers of two words that some reader takes for a header wherever the two stand side by
// side, a line break between them too: as an LP row name, the row would be read as another.
ReservedWords& lp_header_pairs();
// The words that CPLEX takes for a section header where one stands alone on a line of a type section
// (the variable then loses its type); a line that holds it beside another name reads right.
ReservedWords& lp_lone_line_words();
// The names that SCIP reads as a number where one starts a line of the LP Bounds section, in any
// letter case.
ReservedWords& lp_number_words();
// The MPS section headers that readers take from the first word of a line (HiGHS): a column named
// so starts lines that would be read as the header.
ReservedWords& mps_column_keywords();

// Why readers misread a column of the name where it stands on a BOUNDS line, and where it stands on
// a QUADOBJ or QCMATRIX line (empty where none does); every reader reads it on COLUMNS lines. A name
// that begins with "$": SCIP takes the "$" for the start of a comment (" BV BND1  $b" reads as a
// bound of a column BND1, after which SCIP drops the bound lines; a products line of it ends SCIP's
// process or reads as another), and CPLEX passes over the bound lines of such a column (a binary
// reads real in [0, inf), an integer in [0, 4] binary). "'MARKER'" (in upper case; the other cases
// read right): SCIP drops the bound lines of such a column and reads its products otherwise.
struct MpsColumnMisreading {
  std::string_view bound_lines;
  std::string_view product_lines;
};
inline MpsColumnMisreading mps_column_misreading(std::string_view name) noexcept {
  if (name.starts_with('$')) {
    return {"CPLEX passes over the bound lines of a column whose name begins with '$', which SCIP takes for the "
            "start of a comment",
            "SCIP takes a '$' that begins a name on a QUADOBJ or QCMATRIX line for the start of a comment, and reads "
            "the products otherwise or ends its process"};
  }
  if (name == "'MARKER'") {
    return {"SCIP drops the bound lines of a column of that name",
            "SCIP reads the QUADOBJ and QCMATRIX lines of a column of that name otherwise"};
  }
  return {};
}

// The longest names the readers keep whole. LP: CPLEX cuts a variable name, Gurobi a row name, of
// 255 bytes or more. MPS: CBC misreads a row name of 160 characters or more, and a column name of
// 160 or more on a bound line without a value (FR, MI, BV; 161 on one with a value), without an
// error, and ends its process from 169; the other readers keep 255.
constexpr std::size_t kLongestLpName = 254;
constexpr std::size_t kLongestMpsRow = 159;
constexpr std::size_t kLongestMpsColumn = 159;

// The characters of an LP row name that readers read as a comparator or a sign: CPLEX reads
// " x<4: 1 x <= 3" as the row x <= 4, Xpress " z<: 2 x <= 3" as two rows, SCIP " y>2x: 2 x <= 3" as
// the row y >= 2 and " cap-1: - 1 d <= 0" as cap - ":" - d <= 0.
constexpr std::string_view kLpRowMisread = "<>+-";

// The Translation error "cannot write the {what} '{name}' to an {format} file" ("constraint name",
// "LP"), the name cut to its excerpt, followed by ": {reason}" when a reason is given.
tessaro_error::TessaroError unwritable_name(std::string_view what, std::string_view name, std::string_view format,
                                            std::string_view reason = {});

// The same error with a note (empty: none).
[[noreturn]] void refuse_name(std::string_view what, std::string_view name, std::string_view format,
                              std::string_view reason, std::string_view note);

// Whether every byte of the name is a printable ASCII character (no blank): most names are.
inline bool is_printable_ascii(std::string_view name) noexcept {
  bool printable = true;
  for (const char c : name) printable &= static_cast<unsigned char>(c - 0x21) < 0x5e;
  return printable;
}

// Whether the name holds a control character other than white space (NUL included): Gurobi ends a
// line at a NUL, the readers take others for white space or refuse them.
bool has_control_character(std::string_view name) noexcept;

// Refuses a model name that holds a line break ("\n", or "\r", which a reader may take for one):
// the text after it would stand on a line of its own and be read as part of the file; and one that
// holds another control character.
void check_model_name(std::string_view name, std::string_view format);

// Refuses a name of a variable or row that holds a control character (see has_control_character).
void check_control_characters(std::string_view what, std::string_view name, std::string_view format);

// The Translation error "cannot write the non-finite coefficient {value} to an {format} file".
[[noreturn]] void refuse_non_finite(double value, std::string_view format);

// Refuses a coefficient that is inf or NaN, or that the writer's doubling made so.
inline void check_finite_coefficient(double value, std::string_view format) {
  if (!std::isfinite(value)) refuse_non_finite(value, format);
}

// Refuses a row's left-hand-side constant that the text cannot carry to the right-hand side: a
// non-finite one as a non-finite coefficient, and one that takes a finite right-hand side rhs - c
// beyond the finite numbers with "cannot write the constraint '{key}' to an {format} file: its
// right-hand side {rhs} less its constant {c} is not finite".
[[noreturn]] void refuse_row_constant(std::string_view key, double rhs, double constant, std::string_view format);

// The right-hand side a writer writes for a row whose left-hand side holds the constant c: rhs - c
// (so the row holds no constant), and the right-hand side as it is where c compares equal to 0. A
// constant that is NaN or infinite is refused, as a non-finite coefficient is, and so is a finite
// right-hand side that rhs - c takes beyond the finite numbers.
inline double written_rhs(std::string_view key, double rhs, double constant, std::string_view format) {
  if (constant == 0.0) return rhs;
  const double moved = rhs - constant;
  if (!std::isfinite(constant) || (std::isfinite(rhs) && !std::isfinite(moved))) {
    refuse_row_constant(key, rhs, constant, format);
  }
  return moved;
}

// Refuses a bound that is NaN, as a NaN coefficient is: readers read the word NaN as another bound or
// as none (Gurobi reads " 0 <= x <= NaN" as [0, inf), CPLEX " NaN <= x <= 3" as [0, 3]). "cannot write
// the variable '{name}' to an {format} file: its lower bound is NaN" (or its upper bound).
[[noreturn]] void refuse_nan_bound(std::string_view name, bool lower, std::string_view format);
inline void check_bound_numbers(std::string_view name, const tessaro_types::Bounds& bounds, std::string_view format) {
  // An unbounded side holds the value 0.
  const bool lower = std::isnan(bounds.lower.value());
  if (lower || std::isnan(bounds.upper.value())) [[unlikely]] refuse_nan_bound(name, lower, format);
}

// Whether a writer writes the side as a bound: a lower bound of the value -inf, or an upper bound of
// +inf, is written as none (LP "free" or "-inf <=", MPS MI or no UP line), a form every reader takes.
inline bool writes_lower(const tessaro_types::Bound& lower) noexcept {
  return lower.is_bounded() && lower.value() != -std::numeric_limits<double>::infinity();
}
inline bool writes_upper(const tessaro_types::Bound& upper) noexcept {
  return upper.is_bounded() && upper.value() != std::numeric_limits<double>::infinity();
}

// Whether `name` is one word: not empty, and without white space that would split it (any of
// Unicode's, as the readers split their lines at it).
bool is_one_word(std::string_view name) noexcept;

}  // namespace tessaro_translate

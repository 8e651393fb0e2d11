// The printer interface: every printable type has a plain text (what str() shows) and a debug
// text (what repr() shows), both written for a set of printer options, by one specialisation:
//
//   template <> struct CustomFormat<Thing> {
//     static void fmt(const Thing&, std::string& out, const FormatOpt&);
//     static void dbg(const Thing&, std::string& out, const FormatOpt&);
//   };
//   std::string text = format_plain(thing);
//
// A type without a debug form of its own writes its plain text in `dbg`; one without a plain form
// (the term stores, the variable type iterator) writes its debug text in `fmt`. The debug text of
// a type that no Python class shows is its structure form: the type's name, then its fields as
// "name: value" in braces ("Expression { envidx: 3, offset: 0.0, ... }"). Models, constraints and
// variable handles show another debug text; their structure form is that of `Structure<T>`
// (`format_debug(structure(model))`).
//
// Every library type printed anywhere is declared here, so that a printer can nest the texts of
// others with `CustomFormat<Other>::fmt` or `dbg` into the same string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/constraint_collection.hpp"
#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/model.hpp"
#include "core/solution/solution.hpp"
#include "core/solution/timing.hpp"
#include "core/var_ref.hpp"
#include "types/bounds.hpp"
#include "types/enum_set.hpp"
#include "types/specs.hpp"

namespace tessaro_io {

// How the plain text of a solution lays out its table: one line per variable (Row) or one line
// per sample (Column). Texts "row" and "column".
enum class PrintLayout : std::uint8_t { Row = 0, Column = 1 };
// Where the feasibility, energy, objective and count columns (or rows) go. Texts "before",
// "after" and "hide".
enum class ShowMetadata : std::uint8_t { Before = 0, After = 1, Hide = 2 };

std::string_view to_string(PrintLayout layout) noexcept;
std::string_view to_string(ShowMetadata placement) noexcept;

// The value whose text is exactly `text` (byte for byte: lower case, no blanks). Otherwise nothing,
// and `error` holds the ValueError text "Invalid spec '{text}'. Expected one of 'row', 'column'."
// (or "... 'before', 'after', 'hide'.").
std::optional<PrintLayout> parse_print_layout(std::string_view text, std::string& error);
std::optional<ShowMetadata> parse_show_metadata(std::string_view text, std::string& error);

// The solution print settings, in the order of PySolution.print's parameters. Widths and lengths
// count characters. The defaults are what str() of a solution uses.
struct SolutionPrintSettings {
  PrintLayout layout = PrintLayout::Column;
  std::size_t max_line_len = 80;
  std::size_t max_col_len = 5;
  std::size_t max_lines = 10;
  std::size_t max_var_name_len = 10;
  ShowMetadata show_metadata = ShowMetadata::After;
};

// The printer options. Only the plain text of a solution reads settings; every other printer is
// handed the options and ignores them. `standard()` carries no settings: it is what every
// str() and repr() passes. `py_sol()` carries the solution print settings; a printer other than
// the solution's treats it as `standard()`.
class FormatOpt {
 public:
  enum class Kind : std::uint8_t { Standard, PySol };

  static constexpr FormatOpt standard() noexcept { return FormatOpt(Kind::Standard, {}); }
  static constexpr FormatOpt py_sol(const SolutionPrintSettings& settings) noexcept {
    return FormatOpt(Kind::PySol, settings);
  }
  constexpr Kind kind() const noexcept { return kind_; }
  // The settings of `py_sol()`, or the defaults for `standard()`.
  constexpr const SolutionPrintSettings& solution_settings() const noexcept { return settings_; }

 private:
  constexpr FormatOpt(Kind kind, const SolutionPrintSettings& settings) noexcept : kind_(kind), settings_(settings) {}
  Kind kind_;
  SolutionPrintSettings settings_;
};

template <class T>
struct CustomFormat;

template <class T>
concept Printable = requires(const T& value, std::string& out, const FormatOpt& opt) {
  CustomFormat<T>::fmt(value, out, opt);
  CustomFormat<T>::dbg(value, out, opt);
};

template <Printable T>
std::string format_plain(const T& value, const FormatOpt& opt) {
  std::string out;
  CustomFormat<T>::fmt(value, out, opt);
  return out;
}

template <Printable T>
std::string format_debug(const T& value, const FormatOpt& opt) {
  std::string out;
  CustomFormat<T>::dbg(value, out, opt);
  return out;
}

// With the standard options (overloads rather than a default argument, so that their addresses
// can be taken as text functions of one argument).
template <Printable T>
std::string format_plain(const T& value) {
  return format_plain(value, FormatOpt::standard());
}

template <Printable T>
std::string format_debug(const T& value) {
  return format_debug(value, FormatOpt::standard());
}

// Appends `append(item)` for each of `items`, with `separator` between two.
template <class Range, class Append>
void append_joined(std::string& out, const Range& items, std::string_view separator, Append append) {
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += separator;
    first = false;
    append(item);
  }
}

// The structure form of a value whose debug text is another one.
template <class T>
struct Structure {
  const T& value;
};

template <class T>
Structure<T> structure(const T& value) noexcept {
  return Structure<T>{value};
}

// Declares CustomFormat<T> with its two printers, written in the .cpp files of this folder.
#define TESSARO_IO_PRINTER(...)                                                  \
  template <>                                                                    \
  struct CustomFormat<__VA_ARGS__> {                                             \
    static void fmt(const __VA_ARGS__& value, std::string& out, const FormatOpt&); \
    static void dbg(const __VA_ARGS__& value, std::string& out, const FormatOpt&); \
  }

// ---- value types ----

// '0.5', 'Unbounded'; debug 'Bounded(0.5)', 'Unbounded'.
TESSARO_IO_PRINTER(tessaro_types::Bound);
// 'Bounds(lower=0, upper=Unbounded)' for both: a zero of either sign prints "0".
TESSARO_IO_PRINTER(tessaro_types::Bounds);
// 'Bounds(lower=None, upper=5)', debug 'LazyBounds(lower=None, upper=5)': sides as given.
TESSARO_IO_PRINTER(tessaro_types::LazyBounds);
// 'ModelSpecs(sense=Minimize, vtype=Binary | Integer, constraints=None, ...)' for both.
TESSARO_IO_PRINTER(tessaro_types::Specs);
// "VtypeIter { len: 5 }" for both.
TESSARO_IO_PRINTER(tessaro_types::VtypeIter);

// The members' texts in number order joined by " | " ('Binary | Spin'), for both; the empty set
// gives the empty text.
template <class E, int Count>
struct CustomFormat<tessaro_types::EnumSet<E, Count>> {
  static void fmt(const tessaro_types::EnumSet<E, Count>& set, std::string& out, const FormatOpt&) {
    bool first = true;
    set.for_each([&](E value) {
      if (!first) out += " | ";
      first = false;
      out += to_string(value);
    });
  }
  static void dbg(const tessaro_types::EnumSet<E, Count>& set, std::string& out, const FormatOpt& opt) {
    fmt(set, out, opt);
  }
};

// ---- the model's objects ----

// The structure forms, for both: "Linear { biases: [OneVarTerm { idx: 1, bias: 2.0 }] }",
// "Quadratic { adj: [TwoVarTerm { idx: 3, neighborhood: Neighborhood([...]) }] }",
// "HigherOrder { entries: {\"1-1-3\": -0.5} }".
TESSARO_IO_PRINTER(tessaro_core::term::Linear);
TESSARO_IO_PRINTER(tessaro_core::term::Quadratic);
TESSARO_IO_PRINTER(tessaro_core::term::HigherOrder);
// 'x^2 + 2 x y - z + 3', "0" when empty; VariableNotExisting for a term over a removed variable.
// Debug: the structure form, under the environment's read lock.
TESSARO_IO_PRINTER(tessaro_core::Expression);
// 'x + 2 y <= 5' for both.
TESSARO_IO_PRINTER(tessaro_core::Constraint);
// "{}", '{c0: x <= 1}', or one indented row per constraint; debug the structure form.
TESSARO_IO_PRINTER(tessaro_core::ConstraintCollection);
// 'Environment 3\n  x, y, ~x'; debug the structure form
// "Environment { id: .., variables: {..}, lookup: {..}, next_idx: .. }". The caller holds the
// environment's read lock.
TESSARO_IO_PRINTER(tessaro_core::Environment);
// 'x: Binary', 'z: Integer(lower=0, upper=10)', or "<deleted>"; debug
// 'Variable(name="x", vtype=Binary, id=0, env=3)' or 'DeletedVariable(id=5, env=3)'. Reads the
// variable through its environment, under the environment's read lock.
TESSARO_IO_PRINTER(tessaro_core::VarRef);
// The LP-like listing, wrapped at 80 columns: "Model: m\nMinimize\n  3 * x * y + 2 * x - y + 5\n
// Subject To\n  c0: x + y <= 1\n..."; debug "Model(name=m, sense=Minimize, objective=x,
// constraints={})". VariableNotExisting for a term over a removed variable.
TESSARO_IO_PRINTER(tessaro_core::Model);

// The structure forms of those three, for both: "Constraint { lhs: Expression { .. }, rhs: 2.0,
// comparator: Le, name: \"c0\", auto_name: true }", "Model { name: \"m\", objective: .., constraints:
// .., environment_id: 3 }", and for a variable handle "Var(id=4, env_id=3)", whose plain text is
// "Var(x)" (or "<deleted>").
TESSARO_IO_PRINTER(Structure<tessaro_core::Constraint>);
TESSARO_IO_PRINTER(Structure<tessaro_core::Model>);
TESSARO_IO_PRINTER(Structure<tessaro_core::VarRef>);

// ---- solutions ----

// "1", "-1", "42"; a real value with ".0" appended when its plain text has no point; for both.
TESSARO_IO_PRINTER(tessaro_core::solution::Assignment);
// "[1, -1, 3, 2.5]": the row's assignments in column order, for both.
TESSARO_IO_PRINTER(tessaro_core::solution::SampleView);
// 'Timing(start=2024-05-01T12:30:05.25Z, stop=..., qpu=None)' for both, times in RFC 3339 (UTC,
// fractional seconds without trailing zeros); a time outside the years 0 to 9999 is refused with a
// Formatter error.
TESSARO_IO_PRINTER(tessaro_core::solution::Timing);
// The table of samples or of variables with a summary (io/solution_text.hpp), laid out by the
// settings of the options; debug 'Solution(samples=[[1, 0]], obj_values=[-1], ..., sense=Minimize)'.
TESSARO_IO_PRINTER(tessaro_core::solution::Solution);

#undef TESSARO_IO_PRINTER

}  // namespace tessaro_io

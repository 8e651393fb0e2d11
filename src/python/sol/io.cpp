// The texts of a solution: `print(...)` returns its table with the six settings given (and writes
// nothing), str() is the same table with the default settings (column layout, lines of 80, cells
// of 5, 10 samples, names of 10, metadata after) and repr() the debug text "Solution(samples=...".
// Each renders the whole text under one read lock.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/format.hpp"
#include "python/args/elementary.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/bind.hpp"
#include "python/sol/sol.hpp"
#include "python/sol/utils.hpp"

namespace tessaro_python::sol {
namespace {

using tessaro_io::PrintLayout;
using tessaro_io::ShowMetadata;

// A str naming one option value; another str raises the ValueError that `Parse` words.
template <class Value, std::optional<Value> (*Parse)(std::string_view, std::string&)>
struct OptionText {
  using Payload = Value;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    std::string_view text;
    if (!frame::extract_str_view(object, text)) return false;
    std::string error;
    out = Parse(text, error);
    if (out) return true;
    PyErr_SetString(PyExc_ValueError, error.c_str());
    return false;
  }
};
using LayoutArg = OptionText<PrintLayout, &tessaro_io::parse_print_layout>;
using MetadataArg = OptionText<ShowMetadata, &tessaro_io::parse_show_metadata>;

void check_at_least(std::size_t value, std::size_t least, const char* text) {
  if (value < least) value_error(text + std::to_string(value));
}

std::string print(const SolutionCell& cell, PrintLayout layout, std::uint64_t max_line_len, std::uint64_t max_col_len,
                  std::uint64_t max_lines, std::uint64_t max_var_name_len, ShowMetadata show_metadata) {
  check_at_least(max_line_len, 5, "`max_line_len needs` to be at least 5; actual value: ");
  check_at_least(max_col_len, 1, "`max_col_len` needs to be at least 1; actual value: ");
  check_at_least(max_lines, 1, "`max_lines` needs to be at least 1; actual value: ");
  check_at_least(max_var_name_len, 1, "`max_var_name_len` needs to be at least 1; actual value: ");
  const auto options = tessaro_io::FormatOpt::py_sol({.layout = layout,
                                                      .max_line_len = max_line_len,
                                                      .max_col_len = max_col_len,
                                                      .max_lines = max_lines,
                                                      .max_var_name_len = max_var_name_len,
                                                      .show_metadata = show_metadata});
  return tessaro_io::format_plain(*cell.read(), options);
}

const frame::Block<PySolution,
                   frame::Method<"print($self, layout, max_line_len, max_col_len, max_lines, max_var_name_len, "
                                 "show_metadata)",
                                 &print, LayoutArg, args::Usize, args::Usize, args::Usize, args::Usize, MetadataArg>,
                   frame::Str,
                   frame::Repr>
    io_block;

}  // namespace
}  // namespace tessaro_python::sol

// The texts of the solution print options and their reading from text.
#include <array>
#include <utility>

#include "io/format.hpp"

namespace tessaro_io {
namespace {

// Entries must stand in the order of PrintLayout's numeric values: to_string indexes with the
// enumerator and parse_print_layout casts the found position back.
constexpr std::array<std::string_view, 2> kLayoutTexts = {"row", "column"};
// The same rule ties these to ShowMetadata, so a reordering here must be matched there.
constexpr std::array<std::string_view, 3> kMetadataTexts = {"before", "after", "hide"};

// The position of `text` among `texts`; otherwise the ValueError text into `error`.
template <std::size_t N>
std::optional<std::size_t> find_option_text(const std::array<std::string_view, N>& texts, std::string_view text,
                                     std::string& error) {
  for (std::size_t i = 0; i < N; ++i) {
    // The match is exact, case included; on success `error` keeps whatever it held.
    if (texts[i] == text) return i;
  }
  // Assignment, so earlier content of `error` is replaced. "Row" against the layouts gives
  // "Invalid spec 'Row'. Expected one of 'row', 'column'."
  error = "Invalid spec '";
  error += text;
  error += "'. Expected one of ";
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) error += ", ";
    error += '\'';
    error += texts[i];
    error += '\'';
  }
  error += '.';
  return std::nullopt;
}

}  // namespace

std::string_view to_string(PrintLayout layout) noexcept { return kLayoutTexts[static_cast<std::size_t>(layout)]; }

std::string_view to_string(ShowMetadata placement) noexcept {
  return kMetadataTexts[static_cast<std::size_t>(placement)];
}

std::optional<PrintLayout> parse_print_layout(std::string_view text, std::string& error) {
  const auto found = find_option_text(kLayoutTexts, text, error);
  if (!found) return std::nullopt;
  return static_cast<PrintLayout>(*found);
}

std::optional<ShowMetadata> parse_show_metadata(std::string_view text, std::string& error) {
  const auto found = find_option_text(kMetadataTexts, text, error);
  if (!found) return std::nullopt;
  return static_cast<ShowMetadata>(*found);
}

}  // namespace tessaro_io

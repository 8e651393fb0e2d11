// The LP reader: LP text into a parsed LP record, which the model builder turns into a model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "translate/lp/token.hpp"
#include "types/enums.hpp"

namespace tessaro_translate::lp {

// One row of the constraints section.
struct ParsedLpRow {
  std::optional<std::string> name;  // the text before the row's first ":", trimmed; may be empty
  std::vector<LpToken> tokens;      // the left-hand side, its terms folded (fold_terms)
  double rhs = 0.0;
  tessaro_types::Comparator comparator = tessaro_types::Comparator::Eq;
};

// The bounds given for one name; a side is absent when not given.
struct ParsedLpBounds {
  std::optional<double> lower;
  std::optional<double> upper;
  // Declared free ('x free'): both sides unbounded, except a side that a later line sets.
  bool free = false;

  friend bool operator==(const ParsedLpBounds&, const ParsedLpBounds&) = default;
};

// One name of an LP text and what its sections say of it.
struct ParsedLpName {
  std::string text;
  std::optional<ParsedLpBounds> bounds;  // as the bounds section leaves it; none when not given
  bool general = false;                  // listed in a generals section
  bool binary = false;                   // listed in a binaries section
};

// The content of an LP text.
struct ParsedLp {
  std::vector<LpToken> objective;  // its terms folded; empty when no objective section had content
  std::vector<ParsedLpRow> rows;   // in text order
  std::optional<std::string> name;  // from the problem-name comment
  // Every name met, once, numbered in the order first met: identifiers of the objective and the
  // rows, bounds names, listed names. An identifier token's `name` is its number here. The order
  // carries no meaning.
  std::vector<ParsedLpName> names;
  tessaro_types::Sense sense = tessaro_types::Sense::Minimize;
};

// The sections of LP text, as their header keywords name them.
enum class LpSection : std::uint8_t {
  None,
  Minimize,
  Maximize,
  Constraints,
  Bounds,
  Generals,
  Binaries,
  SemiContinuous,  // not supported: read as Unsupported, but it lists names as the two above do
  Unsupported,
  End,
};

// The section whose header the reader takes `line` (one trimmed line of text) for: its words,
// upper-cased and joined by one blank, are one of the section keywords ("MIN", "SUBJECT TO", "BIN",
// "END", ...); none when the line is no header.
std::optional<LpSection> lp_header(std::string_view line);
bool is_lp_header(std::string_view line);
// Whether a header may start with `word`: false for most words, whose first letter starts no
// keyword (a non-ASCII one may upper-case to such a letter).
bool may_start_lp_header(std::string_view word) noexcept;

// Reads LP text. Every failure is a Translation error; nothing of the record is returned then.
ParsedLp read_lp(std::string_view text);

}  // namespace tessaro_translate::lp

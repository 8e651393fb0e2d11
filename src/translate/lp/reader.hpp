// The LP reader: LP text into a parsed LP record, which the model builder turns into a model.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/table_hash.hpp"
#include "translate/lp/token.hpp"
#include "types/enums.hpp"

namespace tessaro_translate::lp {

// One row of the constraints section.
struct ParsedLpRow {
  std::optional<std::string> name;  // the text before the row's first ":", trimmed; may be empty
  std::vector<LpToken> tokens;      // the left-hand side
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

using LpNameSet = std::unordered_set<std::string, tessaro_core::StringHash, std::equal_to<>>;

// The content of an LP text. The order of the maps and sets carries no meaning.
struct ParsedLp {
  std::vector<LpToken> objective;  // empty when no objective section had content
  std::vector<ParsedLpRow> rows;   // in text order
  std::optional<std::string> name;  // from the problem-name comment
  std::unordered_map<std::string, ParsedLpBounds, tessaro_core::StringHash, std::equal_to<>> bounds;
  LpNameSet generals;
  LpNameSet binaries;
  // Every name met: identifiers of the objective and the rows, bounds names, listed names.
  LpNameSet names;
  tessaro_types::Sense sense = tessaro_types::Sense::Minimize;
};

// Reads LP text. Every failure is a Translation error; nothing of the record is returned then.
ParsedLp read_lp(std::string_view text);

}  // namespace tessaro_translate::lp

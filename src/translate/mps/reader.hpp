// The MPS reader: free-format MPS text into `MpsData`, which the model builder turns into a model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "core/table_hash.hpp"
#include "types/bounds.hpp"
#include "types/enums.hpp"

namespace tessaro_translate::mps {

enum class MpsRowType : std::uint8_t { N = 0, L = 1, G = 2, E = 3 };

// One entry of QUADOBJ or QCMATRIX.
struct MpsQuadEntry {
  std::string first;
  std::string second;
  double coefficient = 0.0;

  friend bool operator==(const MpsQuadEntry&, const MpsQuadEntry&) = default;
};

// Column values of a row, by the columns' numbers in MpsData::columns: each column once, in the
// order the text first gives it a value for the row; a value given again replaces the earlier one
// in place.
using MpsCoefficients = std::vector<std::pair<std::uint32_t, double>>;

// One row of type L, G or E.
struct MpsConstraintRow {
  std::string name;
  MpsCoefficients coefficients;
  double rhs = 0.0;
  MpsRowType row_type = MpsRowType::E;
};

using MpsNameSet = std::unordered_set<std::string, tessaro_core::StringHash, std::equal_to<>>;
template <typename V>
using MpsNameMap = std::unordered_map<std::string, V, tessaro_core::StringHash, std::equal_to<>>;

// The content of an MPS text. Nothing that reaches a model depends on the order of a hash map:
// rows and constraints keep the order of the ROWS section, the builder sorts the columns.
struct MpsData {
  std::optional<std::string> name;  // the rest of the NAME line, trimmed
  tessaro_types::Sense sense = tessaro_types::Sense::Minimize;
  std::optional<std::string> objective_row;  // the first N row of the ROWS section
  double objective_offset = 0.0;             // the objective row's right-hand side
  MpsCoefficients objective_coefficients;
  std::vector<MpsQuadEntry> quadratic_objective;  // in text order, diagonal entries halved
  // Every declared row in the order of its first declaration, with its last declared type.
  tsl::ordered_map<std::string, MpsRowType, tessaro_core::StringHash, std::equal_to<>> rows;
  std::vector<MpsConstraintRow> constraints;  // the L, G and E rows, in the order of `rows`
  MpsNameMap<std::vector<MpsQuadEntry>> quadratic_constraints;  // in text order within a row
  MpsNameMap<tessaro_types::Bounds> bounds;
  MpsNameSet integer_columns;
  MpsNameSet binary_columns;
  // The names with a coefficient line in COLUMNS and the names of quadratic entries, each once,
  // numbered in the order first met. The order carries no meaning.
  std::vector<std::string> columns;
};

// Reads MPS text. Every failure is a Translation error naming the offending line or field as
// written; nothing of the data is returned then.
MpsData read_mps(std::string_view text);
// The same, the text's memory freed once its lines are read, before the data is gathered from them.
MpsData read_mps_consuming(std::string text);

// The three fields of a QUADOBJ (`halve_diagonal`) or QCMATRIX line: two column names and the
// coefficient, halved for QUADOBJ when both names are the same text.
MpsQuadEntry parse_quadratic_line(std::string_view line, bool halve_diagonal);

}  // namespace tessaro_translate::mps

// The MPS model builder: `MpsData` into a model on a new environment of its own.
#pragma once

#include "core/model.hpp"
#include "translate/mps/reader.hpp"
#include "types/enums.hpp"

namespace tessaro_translate::mps {

// Variables in ascending byte order of the column names (binary, then integer, then real by the
// marker blocks and the BV, LI and UI bounds), the objective from the objective row and QUADOBJ,
// then one constraint per L, G and E row in the order of ROWS with its QCMATRIX entries.
// Failures of this builder are Translation errors; those of the core pass through. A failed
// build leaves nothing behind.
tessaro_core::Model build_mps_model(MpsData data);

// Le, Ge or Eq; a Translation error for the objective row type N.
tessaro_types::Comparator row_type_comparator(MpsRowType type);

}  // namespace tessaro_translate::mps

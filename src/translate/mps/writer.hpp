// The MPS writer: a model into free-format MPS text.
#pragma once

#include <string>

#include "core/model.hpp"

namespace tessaro_translate::mps {

// The MPS text of `model`: NAME, OBJSENSE, ROWS (objective row "OBJ"), COLUMNS in ascending byte
// order of the names with the integer columns between INTORG and INTEND markers, RHS (set
// "RHS1"), BOUNDS (set "BND1") of the variables the model uses, QUADOBJ, one QCMATRIX block per
// quadratic row in byte order of the row names, and "ENDATA" without a line feed. Whole numbers
// are written with one decimal. Translation errors, in this order: a constraint key that would
// not read back ("OBJ", or one holding white space), a spin or inverted-binary variable anywhere
// in the environment, a higher-order objective term, a higher-order constraint term.
std::string build_mps_string(const tessaro_core::Model& model);

}  // namespace tessaro_translate::mps

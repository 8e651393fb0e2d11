// The LP-like listing of a model, wrapped at 80 columns, and its one-line debug text.
#pragma once

#include <string>

#include "core/model.hpp"

namespace tessaro_io {

// "Model: m\nMinimize\n  3 * x * y + 2 * x - y + 5\nSubject To\n  c0: x + y <= 1\n...".
// VariableNotExisting for a term over a removed variable.
std::string model_text(const tessaro_core::Model& model);
// "Model(name=m, sense=Minimize, objective=x, constraints={})"
std::string model_debug_text(const tessaro_core::Model& model);

}  // namespace tessaro_io

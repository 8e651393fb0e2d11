// What the `objective` setter and `set_objective` store: the value as an expression of its own,
// made before the model is write-locked (so that the model's own objective view reads the
// objective as it is, under a read lock released before the write).
#pragma once

#include "core/expression.hpp"
#include "python/args/ops_other.hpp"
#include "python/model/model.hpp"

namespace tessaro_python::model {

// A copy of an expression's current content; 1.0 times a variable (VariableNotExisting for a
// removed one); a number as the constant expression 0.0 + x on the model's environment.
tessaro_core::Expression objective_of(const args::OpsOther::Payload& value, const ModelCell& cell);

}  // namespace tessaro_python::model

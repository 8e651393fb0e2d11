// SpecsAnalysis: the model's specification, stored under "tessaro::specs".
#pragma once

#include "core/model.hpp"
#include "transform/frame.hpp"

namespace tessaro_transform::analysis {

using tessaro_types::Specs;

class SpecsAnalysis : public BuiltinAnalysis<"specs", "tessaro::specs"> {
 public:
  using result_type = Specs;

  // Model::specs, every field present; VariableNotExisting for a removed variable still in use.
  Specs run(const Model& model, const PassContext& context) const;
};

}  // namespace tessaro_transform::analysis

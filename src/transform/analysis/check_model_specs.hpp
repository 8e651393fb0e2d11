// CheckModelSpecsAnalysis: stops a run whose model does not meet a required specification; when
// it passes, the empty value SpecsCheckPassed under "tessaro::check-specs" records that.
#pragma once

#include <utility>

#include "core/model.hpp"
#include "transform/frame.hpp"

namespace tessaro_transform::analysis {

using tessaro_types::Specs;

// The result of a check that passed: a type of its own, so that a typed fetch tells it apart.
struct SpecsCheckPassed {
  friend bool operator==(SpecsCheckPassed, SpecsCheckPassed) = default;
};

class CheckModelSpecsAnalysis : public BuiltinAnalysis<"check-specs", "tessaro::check-specs"> {
 public:
  using result_type = SpecsCheckPassed;

  explicit CheckModelSpecsAnalysis(Specs specs) noexcept : specs_(std::move(specs)) {}

  // The required specification.
  const Specs& specs() const noexcept { return specs_; }

  // AnalysisPass "check-specs" "model specs do not match the requirements." when Model::specs
  // does not satisfy the requirement (an absent field of it accepts anything);
  // VariableNotExisting for a removed variable still in use.
  SpecsCheckPassed run(const Model& model, const PassContext& context) const;

 private:
  Specs specs_;
};

}  // namespace tessaro_transform::analysis

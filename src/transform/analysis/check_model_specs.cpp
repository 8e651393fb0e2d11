#include "transform/analysis/check_model_specs.hpp"

#include <string>

#include "error/error.hpp"

namespace tessaro_transform::analysis {

SpecsCheckPassed CheckModelSpecsAnalysis::run(const Model& model, const PassContext&) const {
  if (!model.satisfies(specs_)) {
    throw tessaro_error::TessaroError(tessaro_error::ErrorKind::AnalysisPass, std::string(kName),
                                      "model specs do not match the requirements.");
  }
  return {};
}

}  // namespace tessaro_transform::analysis

// PassManager: validates a step list over a model, then runs it with an analysis cache, leaving
// one record entry per executed step.
#pragma once

#include <vector>

#include "core/model.hpp"
#include "io/format.hpp"
#include "transpiler/analysis.hpp"
#include "transpiler/pipeline.hpp"
#include "transpiler/record.hpp"
#include "transpiler/step.hpp"

namespace tessaro_transpiler {

// What a successful run gives back.
struct TransformationOutput {
  tessaro_core::Model model;     // after every step
  TransformationRecord record;   // one entry per executed step
  AnalysisManager cache;         // the analysis results as the run left them
};

// The manager holds no state of a run: it takes no lock and can run again, also from inside one of
// its own passes.
class PassManager {
 public:
  PassManager() = default;

  static PassManager from_steps(std::vector<PipelineStep> steps);
  // Appends a step; the manager is taken and given back, so that calls chain.
  PassManager add_step(PipelineStep step) &&;
  // Appends a Pipeline step holding `pipeline` behind a new shared handle.
  PassManager add_pipeline(Pipeline pipeline) &&;

  const std::vector<PipelineStep>& steps() const noexcept { return steps_; }

  // Validates every step first, then executes them in order on `model`. The first error (of
  // validation, of the nesting limit, or of a pass, passed on unchanged) ends the run; nothing of
  // the run is returned then.
  TransformationOutput run(tessaro_core::Model model) const;

 private:
  std::vector<PipelineStep> steps_;
};

}  // namespace tessaro_transpiler

// "PassManager", a line feed, then the display of the steps (the same text in both forms).
template <>
struct tessaro_io::CustomFormat<tessaro_transpiler::PassManager> {
  static void fmt(const tessaro_transpiler::PassManager& manager, std::string& out, const FormatOpt&);
  static void dbg(const tessaro_transpiler::PassManager& manager, std::string& out, const FormatOpt&);
};

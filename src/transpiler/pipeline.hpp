// Pipeline: a named step list.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "io/format.hpp"
#include "transpiler/step.hpp"

namespace tessaro_transpiler {

// A copy copies the name and the list; the copied steps share their passes.
class Pipeline {
 public:
  Pipeline(std::string name, std::vector<PipelineStep> steps) : name_(std::move(name)), steps_(std::move(steps)) {}

  const std::string& name() const noexcept { return name_; }
  const std::vector<PipelineStep>& steps() const noexcept { return steps_; }

  KeySet provides() const { return PipelineStepMethods(steps_).collect_provides(); }
  KeySet requires_() const { return PipelineStepMethods(steps_).collect_requires(); }
  KeySet invalidates() const { return PipelineStepMethods(steps_).collect_invalidates(); }

  // Appends `step` after the existing steps.
  void add_step(PipelineStep step) { steps_.push_back(std::move(step)); }
  // Removes every step; the name stays.
  void clear() noexcept { steps_.clear(); }

  std::string display() const { return idisplay(0); }
  // The head line "🛢️ {name}" and two spaces, a line feed, then the steps indented two further.
  std::string idisplay(std::size_t indent) const;
  // The head line and its line feed, after `indent` spaces, appended to `out`.
  void append_head(std::size_t indent, std::string& out) const;

 private:
  std::string name_;
  std::vector<PipelineStep> steps_;
};

}  // namespace tessaro_transpiler

// The display text as both the plain and the debug text.
template <>
struct tessaro_io::CustomFormat<tessaro_transpiler::Pipeline> {
  static void fmt(const tessaro_transpiler::Pipeline& pipeline, std::string& out, const FormatOpt&);
  static void dbg(const tessaro_transpiler::Pipeline& pipeline, std::string& out, const FormatOpt&);
};

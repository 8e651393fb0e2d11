// The Python objects that step lists hold, as the cycle collector sees them (frame/collect.hpp).
//
// A step list is walked without recursion, through nested pipelines and the branches of if-else
// passes, so that a pipeline nested deeper than a run allows is walked too. A step is entered only
// when its handle is the only one (a pass shared by two lists is visited from neither), and so is
// an if-else pass's condition. What a pass or condition holds is visited when it implements
// `frame::ReferenceHolder` besides its interface: the adapters of passes written in Python derive
// from it, the built-in passes do not.
#pragma once

#include <span>

#include "python/frame/collect.hpp"
#include "transform/control_flow/ifelse/pass.hpp"
#include "transpiler/step.hpp"

namespace tessaro_python::transform {

// Visits the objects held by the steps' passes; the first non-zero result ends the walk and is
// returned.
int traverse_steps(std::span<const tessaro_transpiler::PipelineStep> steps, frame::Visitor visit) noexcept;

// The same for an if-else pass held by value: its condition (when its handle is the only one) and
// its two branches.
int traverse_if_else(const tessaro_transform::control_flow::ifelse::IfElsePass& pass, frame::Visitor visit) noexcept;

}  // namespace tessaro_python::transform

// The transformation record as Python holds it: what `PyTransformationRecord.backward` and
// `PyPassManager.backwards` share.
#pragma once

#include "python/sol/sol.hpp"
#include "transpiler/record.hpp"

namespace tessaro_python::transform {

// A new cell holding `solution` mapped back through `record`. The solution is copied under its
// read lock, which is released before the record maps the copy, so that a backward function may
// read the solution or map another record; the solution given never changes.
sol::SolutionCell map_back(const tessaro_transpiler::TransformationRecord& record, const sol::SolutionCell& solution);

}  // namespace tessaro_python::transform

// The sample of `PyExpression.evaluate_sample`: a view of one sample of a solution, or a mapping
// from variable names or variables to numbers.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/var_ref.hpp"
#include "python/args/adapter.hpp"
#include "python/args/arg_union.hpp"
#include "python/args/var_key.hpp"
#include "python/sol/sol.hpp"

namespace tessaro_python::args {

// A view of one sample of a solution (a `PySampleView`): a new handle to its solution's cell and
// its sample index, copied under a short shared borrow.
using SampleViewArg = Instance<sol::PySampleView>;

// A mapping (a dict, or any other collections.abc.Mapping) in its order: every key a str or a
// variable, every value a number.
struct SampleDict {
  using Key = VarKey::Payload;
  using Payload = std::vector<std::pair<Key, double>>;
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

using SampleIn = ArgUnion<"SampleIn", Alt<"Sample", SampleViewArg>, Alt<"Dict", SampleDict>>;

}  // namespace tessaro_python::args

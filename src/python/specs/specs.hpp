// `PyModelSpecs`: a model specification held by value. Nothing changes it after construction,
// so its objects carry no borrow flag and no lock.
#pragma once

#include <type_traits>

#include "python/frame/object.hpp"
#include "python/frame/to_python.hpp"
#include "types/specs.hpp"

namespace tessaro_python::specs {

struct PyModelSpecs : frame::ClassDef<PyModelSpecs, "PyModelSpecs", frame::kGuarded> {
  using Constructor = frame::Def<
      "PyModelSpecs(sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables)">;
  using Content = tessaro_types::Specs;
  static constexpr bool read_only = true;
};

}  // namespace tessaro_python::specs

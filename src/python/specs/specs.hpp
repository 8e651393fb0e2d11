// `PyModelSpecs`: a model specification held by value. Nothing changes it after construction,
// so its objects carry no borrow flag and no lock.
#pragma once

#include "python/frame/class_table.hpp"
#include "types/specs.hpp"

namespace tessaro_python::specs {

struct PyModelSpecs : frame::TableClass<frame::ClassId::PyModelSpecs> {
  using Content = tessaro_types::Specs;
  static constexpr bool read_only = true;
};

}  // namespace tessaro_python::specs

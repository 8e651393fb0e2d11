// `PyEnvironment`: the Python class of an environment. An object holds one shared handle; objects
// on one environment see the same variables.
#pragma once

#include <type_traits>

#include "core/environment.hpp"
#include "python/frame/object.hpp"
#include "python/frame/to_python.hpp"

namespace tessaro_python::environment {

struct PyEnvironment : frame::ClassDef<PyEnvironment, "PyEnvironment", frame::kGuarded> {
  using Constructor = frame::Def<"PyEnvironment()">;
  using Content = tessaro_core::ArcEnv;
};

}  // namespace tessaro_python::environment

#include "python/args/sample.hpp"

#include "python/args/elementary.hpp"
#include "python/frame/python_errors.hpp"

namespace tessaro_python::args {

bool SampleViewArg::extract(PyObject* object, std::optional<Payload>&) {
  frame::set_cast_error(object, "PySampleView");
  return false;
}

bool SampleDict::extract(PyObject* object, std::optional<Payload>& out) {
  return Dict<VarKey, F64>::extract(object, out);
}

}  // namespace tessaro_python::args

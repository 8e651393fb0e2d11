/*
 * Runs the generic mapping conversion with `VarKey` for keys and `F64` for values.
 */
#include "python/args/sample.hpp"

#include "python/args/elementary.hpp"

namespace tessaro_python::args {

bool SampleDict::extract(PyObject* object, std::optional<Payload>& out) {
  return Dict<VarKey, F64>::extract(object, out);
}

}  // namespace tessaro_python::args

// `PyModelSpecs(sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables)`:
// every argument must be passed, and None leaves its field absent. The type lists become sets, in
// which Inequality stands for Inequality, LessEqual and GreaterEqual.
#include <cstdint>
#include <optional>
#include <vector>

#include "python/args/elementary.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/converter.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/specs/specs.hpp"
#include "python/types/enums.hpp"
#include "types/enum_set.hpp"

namespace tessaro_python::specs {
namespace {

using tessaro_types::Specs;

// A limit: the interpreter's conversion to an unsigned 64-bit integer (an int, or an object with
// an index conversion). A negative or too large int raises the interpreter's OverflowError.
struct Limit {
  using Payload = std::uint64_t;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    PyObject* number = PyNumber_Index(object);
    if (number == nullptr) return false;
    const unsigned long long value = PyLong_AsUnsignedLongLong(number);
    Py_DECREF(number);
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    out.emplace(value);
    return true;
  }
};

using VtypeList = args::Seq<args::Instance<types::PyVtype>>;
using CtypeList = args::Seq<args::Instance<types::PyCtype>>;

constinit frame::Signature<6> new_signature{
    "PyModelSpecs",
    "__new__",
    {"sense", "vtypes", "constraints", "max_degree", "max_constraint_degree", "max_num_variables"},
    6};

PyObject* new_specs(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  frame::Signature<6>::Arguments a;
  if (!new_signature.match(args, kwargs, a)) return nullptr;
  std::optional<tessaro_types::Sense> sense;
  std::optional<std::vector<tessaro_types::Vtype>> vtypes;
  std::optional<std::vector<tessaro_types::Ctype>> ctypes;
  Specs specs;
  if (!frame::convert_or_none<args::Instance<types::PySense>>("sense", a[0], sense) ||
      !frame::convert_or_none<VtypeList>("vtypes", a[1], vtypes) ||
      !frame::convert_or_none<CtypeList>("constraints", a[2], ctypes) ||
      !frame::convert_or_none<Limit>("max_degree", a[3], specs.max_degree) ||
      !frame::convert_or_none<Limit>("max_constraint_degree", a[4], specs.max_constraint_degree) ||
      !frame::convert_or_none<Limit>("max_num_variables", a[5], specs.max_num_variables)) {
    return nullptr;
  }
  specs.sense = sense;
  if (vtypes) specs.vtype = tessaro_types::to_enumset(*vtypes);
  if (ctypes) specs.constraints = tessaro_types::to_enumset(*ctypes);
  return frame::Class<PyModelSpecs>::create_of_type(specs, type);
}

const frame::SlotEntry creation_slots[] = {frame::slot<Py_tp_new, &new_specs>()};
frame::MemberBlock creation_block{PyModelSpecs::state(), {}, creation_slots};

}  // namespace
}  // namespace tessaro_python::specs

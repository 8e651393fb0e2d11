// Inversion: `~x` and `x.inv()` give the inverted partner of a binary variable, made on first use.
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::variable {
namespace {

PyObject* invert(PyObject* self) {
  frame::SharedRef<PyVariable> var(self);
  if (!var) return nullptr;
  return frame::Class<PyVariable>::create(~*var);
}

const frame::MemberEntry ops_members[] = {frame::method<&invert>("inv", "inv($self)\n--\n\n")};
const frame::SlotEntry ops_slots[] = {frame::slot<Py_nb_invert, &invert>()};
frame::MemberBlock ops_block{PyVariable::state(), ops_members, ops_slots};

}  // namespace
}  // namespace tessaro_python::variable

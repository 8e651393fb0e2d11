// `PyConstraintCollection()`: a new, empty collection of its own.
#include "python/collection/collection.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"

namespace tessaro_python::collection {
namespace {

constinit frame::Signature<0> new_signature{"PyConstraintCollection", "__new__", {}, 0};

PyObject* new_object(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  frame::Signature<0>::Arguments a;
  if (!new_signature.match(args, kwargs, a)) return nullptr;
  return frame::Class<PyConstraintCollection>::create_of_type(CollectionContent(ConstraintCollection()), type);
}

const frame::SlotEntry creation_slots[] = {frame::slot<Py_tp_new, &new_object>()};
frame::MemberBlock creation_block{PyConstraintCollection::state(), {}, creation_slots};

}  // namespace
}  // namespace tessaro_python::collection

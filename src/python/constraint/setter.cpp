// `constraint.name = text`: a checked new name, which ends the automatic naming for good.
#include "python/args/elementary.hpp"
#include "python/constraint/constraint.hpp"
#include "python/frame/converter.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"

namespace tessaro_python::constraint {
namespace {

// The value is converted before the object is borrowed.
int set_name(PyObject* self, PyObject* value) {
  std::optional<std::string> text;
  if (!frame::convert<args::Str>("name", value, text)) return -1;
  frame::SharedRef<PyConstraint> cell(self);
  if (!cell) return -1;
  cell->write()->set_name(std::move(*text));
  return 0;
}

const frame::MemberEntry setter_members[] = {frame::setter("name", &set_name)};
frame::MemberBlock setter_block{PyConstraint::state(), setter_members, {}};

}  // namespace
}  // namespace tessaro_python::constraint

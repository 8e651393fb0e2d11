// str() and repr() of a constraint: the same plain text, 'x + 2 y <= 5'.
#include "io/format.hpp"
#include "python/constraint/constraint.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/text_slots.hpp"

namespace tessaro_python::constraint {
namespace {

PyObject* text(PyObject* self) {
  frame::SharedRef<PyConstraint> cell(self);
  if (!cell) return nullptr;
  std::string out;
  {
    const auto constraint = cell->read();
    out = tessaro_io::format_plain(*constraint);
  }
  return frame::new_str(out);
}

const frame::SlotEntry io_slots[] = {
    frame::slot<Py_tp_str, &text>(),
    frame::slot<Py_tp_repr, &text>(),
};
frame::MemberBlock io_block{PyConstraint::state(), {}, io_slots};

}  // namespace
}  // namespace tessaro_python::constraint

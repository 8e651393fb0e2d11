// str() and repr() of a `PyModelSpecs` are one text:
// 'ModelSpecs(sense=Minimize, vtype=Binary | Integer, constraints=None, max_degree=2, ...)'.
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/text_slots.hpp"
#include "python/specs/specs.hpp"

namespace tessaro_python::specs {
namespace {

PyObject* text(PyObject* self) {
  frame::SharedRef<PyModelSpecs> specs(self);
  if (!specs) return nullptr;
  return frame::new_str(tessaro_io::format_plain(*specs));
}

const frame::SlotEntry io_slots[] = {
    frame::slot<Py_tp_str, &text>(),
    frame::slot<Py_tp_repr, &text>(),
};
frame::MemberBlock io_block{PyModelSpecs::state(), {}, io_slots};

}  // namespace
}  // namespace tessaro_python::specs

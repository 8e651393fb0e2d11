// str() of an expression: 'x^2 + 2 x y - z + 3' (for a view: of the model's current objective).
// A term over a variable that was removed raises PyVariableNotExistingError.
#include "io/format.hpp"
#include "python/expression/expression.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/text_slots.hpp"

namespace tessaro_python::expression {
namespace {

PyObject* text(PyObject* self) {
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  std::string out;
  {
    const ExprRead e = content->read();
    out = tessaro_io::format_plain(*e);
  }
  return frame::new_str(out);
}

const frame::SlotEntry io_slots[] = {frame::slot<Py_tp_str, &text>()};
frame::MemberBlock io_block{PyExpression::state(), {}, io_slots};

}  // namespace
}  // namespace tessaro_python::expression

// str() of a model is its LP-like listing, wrapped at 80 columns; repr() its one-line field list.
// A term over a removed variable raises PyVariableNotExistingError.
#include <string>

#include "io/format.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/text_slots.hpp"
#include "python/model/model.hpp"

namespace tessaro_python::model {
namespace {

template <std::string (*Render)(const Model&)>
PyObject* text(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  std::string out;
  {
    const ModelRead model = content->cell.read();
    out = Render(*model);
  }
  return frame::new_str(out);
}

const frame::SlotEntry io_slots[] = {
    frame::slot<Py_tp_str, &text<&tessaro_io::format_plain<Model>>>(),
    frame::slot<Py_tp_repr, &text<&tessaro_io::format_debug<Model>>>(),
};
frame::MemberBlock io_block{PyModel::state(), {}, io_slots};

}  // namespace
}  // namespace tessaro_python::model

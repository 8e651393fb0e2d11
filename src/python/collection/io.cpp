// str() of a collection (for a view: of the model's current constraints): "{}", '{c0: x <= 1}',
// or one indented row per constraint. A term over a removed variable raises
// PyVariableNotExistingError.
#include "io/format.hpp"
#include "python/collection/collection.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/text_slots.hpp"

namespace tessaro_python::collection {
namespace {

PyObject* text(PyObject* self) {
  frame::SharedRef<PyConstraintCollection> content(self);
  if (!content) return nullptr;
  std::string out;
  {
    const CollRead collection = content->read();
    out = tessaro_io::format_plain(*collection);
  }
  return frame::new_str(out);
}

const frame::SlotEntry io_slots[] = {frame::slot<Py_tp_str, &text>()};
frame::MemberBlock io_block{PyConstraintCollection::state(), {}, io_slots};

}  // namespace
}  // namespace tessaro_python::collection

// The container protocol of a solution: its length is its number of samples (the length of its
// first column), not the sum of its counts.
#include <cstddef>
#include <optional>

#include "python/frame/bind.hpp"
#include "python/sol/sol.hpp"

namespace tessaro_python::sol {
namespace {

std::optional<std::size_t> length(PyObject* self) {
  frame::SharedRef<PySolution> cell(self);
  if (!cell) return std::nullopt;
  return cell->read()->num_rows();
}

const frame::Block<PySolution, frame::Slot<Py_mp_length, &length>> general_block;

}  // namespace
}  // namespace tessaro_python::sol

// The container protocol of a solution: its length is its number of samples (the length of its
// first column), not the sum of its counts; `solution[i]` and `iter(solution)` give the result
// views of its samples. `==` compares the library solutions (every part; a NaN equals nothing) with
// a `PySolution` or an object whose `_s` holds one, and answers NotImplemented to anything else;
// `!=` is its negation, the orderings are NotImplemented, and there is no hash.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "python/args/sol.hpp"
#include "python/classes.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/compare.hpp"
#include "python/frame/into_python.hpp"
#include "python/sol/sol.hpp"

namespace tessaro_python::sol {
namespace {

// The key of `solution[key]`, read by the interpreter's integer conversion as a signed 64-bit
// number: TypeError "unsupported type for indexing" when that fails, ValueError for a negative one.
struct ResultIndex {
  using Payload = std::uint64_t;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    const long long key = frame::python_code::long_as_long_long(object);
    if (key == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      PyErr_SetString(PyExc_TypeError, "unsupported type for indexing");
      return false;
    }
    if (key < 0) {
      PyErr_Format(PyExc_ValueError, "Expected a non-negative number, received: %lld", key);
      return false;
    }
    out.emplace(static_cast<std::uint64_t>(key));
    return true;
  }
};

ResultAt subscript(const SolutionCell& cell, std::uint64_t index) {
  if (!cell.read()->result(index)) {
    throw errors::PythonException::index_error("Index " + std::to_string(index) + " out of bounds");
  }
  return ResultAt{cell, index};
}

ResultCursor iterate(const SolutionCell& cell) { return ResultCursor{cell}; }

std::size_t length(const SolutionCell& cell) { return cell.read()->num_rows(); }

// Under both read locks, this solution's first; a solution compared with itself is locked once.
bool equal(const SolutionCell& cell, const SolutionCell& other) {
  const auto mine = cell.read();
  if (other.same(cell)) return *mine == *mine;
  return *mine == *other.read();
}

const frame::Block<PySolution,
                   frame::Slot<Py_mp_subscript, &subscript, ResultIndex>,
                   frame::Slot<Py_tp_iter, &iterate>,
                   frame::Slot<Py_mp_length, &length>,
                   frame::Slot<Py_tp_richcompare,
                               &frame::rich_compare<&frame::equality<PySolution, args::PySolArg, &equal>>>>
    general_block;

}  // namespace
}  // namespace tessaro_python::sol

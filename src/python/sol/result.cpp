// `PyResultView` and `PyResultIterator`: the results of one sample of a solution, and a walk over
// its samples. Each property reads its list at the view's index under the solution's read lock;
// an index at or past the end of that list raises IndexError.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/classes.hpp"
#include "python/frame/bind.hpp"
#include "python/sol/sol.hpp"
#include "python/sol/utils.hpp"

namespace tessaro_python::sol {
namespace {

using tessaro_core::solution::ResultView;
using Flags = std::optional<std::vector<std::pair<std::string, bool>>>;

// `read(view)` of the result view of `at` under the solution's read lock.
template <class Read>
auto read_result(const ResultAt& at, Read&& read) {
  const auto solution = at.cell.read();
  return read(ResultView(*solution, at.index));
}

std::uint64_t counts(const ResultAt& at) {
  return read_result(at, [](const ResultView& view) { return view.count(); });
}
std::optional<double> obj_value(const ResultAt& at) {
  return read_result(at, [](const ResultView& view) { return view.obj_value(); });
}
std::optional<double> raw_energy(const ResultAt& at) {
  return read_result(at, [](const ResultView& view) { return view.raw_energy(); });
}
std::optional<bool> feasible(const ResultAt& at) {
  return read_result(at, [](const ResultView& view) { return view.feasible(); });
}

// A dict in the solution's order of the results, or None.
PyObject* flags_dict(Flags flags) {
  if (!flags) return Py_NewRef(Py_None);
  return frame::dict_of(std::move(*flags));
}

PyObject* constraints(const ResultAt& at) {
  return flags_dict(read_result(at, [](const ResultView& view) { return view.constraints(); }));
}
PyObject* variable_bounds(const ResultAt& at) {
  return flags_dict(read_result(at, [](const ResultView& view) { return view.variable_bounds(); }));
}

SampleAt sample(const ResultAt& at) { return SampleAt{at.cell, at.index}; }

std::string text(const ResultAt& at) { return sample_text(at.cell, at.index); }

const frame::Block<PyResultView,
                   frame::Getter<"counts", &counts>,
                   frame::Getter<"obj_value", &obj_value>,
                   frame::Getter<"raw_energy", &raw_energy>,
                   frame::Getter<"constraints", &constraints>,
                   frame::Getter<"variable_bounds", &variable_bounds>,
                   frame::Getter<"feasible", &feasible>,
                   frame::Getter<"sample", &sample>,
                   frame::Slot<Py_tp_str, &text>>
    view_block;

// ---- PyResultIterator ---------------------------------------------------------------------------

// The view of the next sample, or the end; the position moves on every call.
std::optional<ResultAt> next(ResultCursor& cursor) {
  const std::uint64_t position = cursor.position++;
  if (!cursor.cell.read()->result(position)) return std::nullopt;
  return ResultAt{cursor.cell, position};
}

const frame::Block<PyResultIterator, frame::IterSelf, frame::Slot<Py_tp_iternext, &next>> iterator_block;

}  // namespace
}  // namespace tessaro_python::sol

// `filter(f)` and `filter_feasible()`: a new solution of the samples a Python predicate keeps, or
// of the feasible ones. The solution filtered is never changed and shares nothing with the result.
//
// The predicate runs with no lock held: the solution is copied once under its read lock, the lock
// is released, and every call gets a read-only view of one sample of that copy. Each view shows the
// solution as it was when filtering began (as a copy per call would, at a copy's cost instead of a
// copy per sample), and a view the predicate keeps goes on showing it. A change made meanwhile
// through an object sharing the solution goes through and does not reach the result; one through
// the filtered object itself meets its shared borrow ("Already borrowed").
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "python/args/boolean.hpp"
#include "python/classes.hpp"
#include "python/errors/captured.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/into_python.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/python_errors.hpp"
#include "python/sol/sol.hpp"

namespace tessaro_python::sol {
namespace {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

// The pending error of the predicate's call or of reading its result, as the library error
// Computation "{type}: {text}" with the exception as its cause: a KeyboardInterrupt or SystemExit
// stays within reach of the caller, who can raise it again.
[[noreturn]] void throw_predicate_failure() { errors::throw_python_failure(ErrorKind::Computation); }

// The predicate's verdict on sample `position` of `snapshot`: a Python bool or a NumPy boolean
// scalar, nothing else (an int is refused, truthiness is not used). Throws the failure.
bool predicate_mask_next(const SolutionCell& snapshot, std::uint64_t position, PyObject* predicate) {
  frame::PyRef view = frame::PyRef::steal(frame::to_python(ResultAt{snapshot, position}));
  if (!view) throw_predicate_failure();
  frame::PyRef verdict =
      frame::PyRef::steal(frame::python_code::call_one_arg(predicate, view.get()));
  if (!verdict) throw_predicate_failure();
  std::optional<bool> keep;
  if (!args::BoolScalar::extract(verdict.get(), keep)) throw_predicate_failure();
  return *keep;
}

// The samples of `snapshot` (a cell nothing else changes) that `predicate` keeps, in order; the
// first failing call ends the walk.
Solution filter_solution_by_predicate(const SolutionCell& snapshot, PyObject* predicate) {
  const std::size_t rows = snapshot.read()->num_rows();
  std::vector<bool> mask;
  mask.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i) mask.push_back(predicate_mask_next(snapshot, i, predicate));
  return snapshot.read()->filter_by_mask(mask);
}

SolutionCell filter(const SolutionCell& cell, PyObject* predicate) {
  if (PyCallable_Check(predicate) == 0) {
    throw errors::PythonException(PyExc_TypeError, "The parameter 'f' must be a callable");
  }
  const SolutionCell snapshot = SolutionCell::produce([&] {
    const auto solution = cell.read();
    solution->check_rows();
    return Solution(*solution);
  });
  return SolutionCell(filter_solution_by_predicate(snapshot, predicate));
}

SolutionCell filter_feasible(const SolutionCell& cell) {
  const auto solution = cell.read();
  const auto& feasible = solution->feasible();
  if (!feasible) throw TessaroError(ErrorKind::Computation, "no feasible information on solution, evaluate first.");
  solution->check_rows();
  return SolutionCell(solution->filter_by_mask(*feasible));
}

const frame::Block<PySolution,
                   frame::Method<"filter($self, f)", &filter, frame::Object>,
                   frame::Method<"filter_feasible($self)", &filter_feasible>>
    filter_block;

}  // namespace
}  // namespace tessaro_python::sol

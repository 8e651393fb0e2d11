// The NumPy facade and the timing class on `PyHook`, ahead of (or beside) the module's members
// that use them: array arguments as the facade reads them, new arrays as it makes them, and
// timings that no clock gives.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hook_classes.hpp"
#include "python/args/boolean.hpp"
#include "python/args/elementary.hpp"
#include "python/args/sol.hpp"
#include "python/classes.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/frame.hpp"
#include "python/numpy/numpy.hpp"
#include "python/sol/sol.hpp"

namespace tessaro_hooks {
namespace {

namespace numpy = tessaro_python::numpy;
namespace args = tessaro_python::args;
using frame::PyRef;
using tessaro_core::solution::Timing;
using tessaro_core::solution::WallTime;

// (shape, elements): what the facade reads of a one- or two-dimensional array, element by element.
template <class T>
PyObject* elements_1(const numpy::ArrayView<T, 1>& array) {
  std::vector<T> items;
  for (std::size_t i = 0; i < array.size(); ++i) items.push_back(array.at(i));
  return frame::to_python(std::make_tuple(std::vector<std::size_t>{array.shape(0)}, array.contiguous(), items));
}

template <class T>
PyObject* elements_2(const numpy::ArrayView<T, 2>& array) {
  std::vector<std::vector<T>> rows(array.shape(0));
  for (std::size_t i = 0; i < array.shape(0); ++i) {
    for (std::size_t j = 0; j < array.shape(1); ++j) rows[i].push_back(array.at(i, j));
  }
  return frame::to_python(
      std::make_tuple(std::vector<std::size_t>{array.shape(0), array.shape(1)}, array.contiguous(), rows));
}

PyObject* f64_1(const numpy::HeldArray<double, 1>& array) { return elements_1(array.view()); }
PyObject* u64_1(const numpy::HeldArray<std::uint64_t, 1>& array) { return elements_1(array.view()); }
PyObject* f64_2(const numpy::HeldArray<double, 2>& array) { return elements_2(array.view()); }
PyObject* i64_2(const numpy::HeldArray<std::int64_t, 2>& array) { return elements_2(array.view()); }
PyRef object_1(PyRef array) { return array; }

// The elements in memory order, through the contiguity test.
std::vector<double> contiguous_f64_1(const numpy::HeldArray<double, 1>& array) {
  std::vector<double> out;
  if (!array.view().copy_contiguous(out)) tessaro_python::errors::throw_pending();
  return out;
}

bool bool_scalar(bool value) { return value; }

// New arrays as the solution getters make them: float64, uint64, int64, a 2-D float64 of shape
// (2, 3) holding 0 to 5, and objects of shape (2,).
PyObject* new_arrays() {
  const std::vector<double> f64{1.5, -0.0};
  const std::vector<std::uint64_t> u64{0, 18446744073709551615ULL};
  const std::vector<std::int64_t> i64{-9223372036854775807LL - 1};
  PyRef a = numpy::array_of<double>(f64);
  PyRef b = numpy::array_of<std::uint64_t>(u64);
  PyRef c = numpy::array_of<std::int64_t>(i64);
  const std::size_t shape[] = {2, 3};
  PyRef d = numpy::new_array(numpy::Element::F64, shape);
  if (!a || !b || !c || !d) return nullptr;
  for (int i = 0; i < 6; ++i) reinterpret_cast<double*>(numpy::array_data(d.get()))[i] = i;
  PyRef items = PyRef::steal(Py_BuildValue("[ss]", "p", "q"));
  const std::uint64_t object_shape[] = {2};
  PyRef e = items ? numpy::object_array(items.get(), object_shape) : PyRef();
  if (!e) return nullptr;
  return frame::to_python(std::make_tuple(std::move(a), std::move(b), std::move(c), std::move(d), std::move(e)));
}

// A timing of the given wall-clock times, start and end in any order.
Timing timing(std::int64_t start_seconds, std::uint64_t start_nanos, std::int64_t end_seconds,
              std::uint64_t end_nanos) {
  return Timing{WallTime{start_seconds, static_cast<std::uint32_t>(start_nanos)},
                WallTime{end_seconds, static_cast<std::uint32_t>(end_nanos)}, std::nullopt};
}

// The solution argument: whether the handle it yields shares the cell of the object given.
bool solution_shares(tessaro_python::sol::SolutionCell cell, PyObject* object) {
  using Solution = frame::Class<tessaro_python::sol::PySolution>;
  return Solution::is_instance(object) && Solution::content(object).same(cell);
}

// Changes of a solution in place, ahead of the members that make them: the rows whose mask entry is
// true kept, a column removed.
void keep_rows(const tessaro_python::sol::SolutionCell& cell, const std::vector<bool>& mask) {
  tessaro_core::solution::Solution kept = cell.read()->filter_by_mask(mask);
  *cell.write() = std::move(kept);
}

void remove_column(const tessaro_python::sol::SolutionCell& cell, const std::string& name) {
  cell.write()->remove_col(name);
}

struct I64 {
  using Payload = std::int64_t;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    const long long value = PyLong_AsLongLong(object);
    if (value == -1 && PyErr_Occurred()) return false;
    out.emplace(value);
    return true;
  }
};

const frame::Block<PyHook,
                   frame::Method<"array_f64_1(array)", &f64_1, numpy::F64Array1>,
                   frame::Method<"array_u64_1(array)", &u64_1, numpy::U64Array1>,
                   frame::Method<"array_f64_2(array)", &f64_2, numpy::F64Array2>,
                   frame::Method<"array_i64_2(array)", &i64_2, numpy::I64Array2>,
                   frame::Method<"array_object_1(array)", &object_1, numpy::ObjectArray1>,
                   frame::Method<"contiguous_f64_1(array)", &contiguous_f64_1, numpy::F64Array1>,
                   frame::Method<"bool_scalar(value)", &bool_scalar, args::BoolScalar>,
                   frame::Method<"new_arrays()", &new_arrays>,
                   frame::Method<"solution_shares(solution, object)", &solution_shares, args::PySolArg, frame::Object>,
                   frame::Method<"keep_rows(solution, mask)", &keep_rows, args::PySolArg,
                                 args::Seq<args::BoolScalar>>,
                   frame::Method<"remove_column(solution, name)", &remove_column, args::PySolArg, args::Str>,
                   frame::Method<"timing(start_seconds, start_nanos, end_seconds, end_nanos)", &timing, I64, args::U64,
                                 I64, args::U64>>
    sol_block;

}  // namespace

bool adopt_timing_class(PyObject* ts) {
  // `PyTiming` is made on first use; the hooks take the type of a timing of `tessaro._ts`.
  PyRef timer_class = PyRef::steal(PyObject_GetAttrString(ts, "PyTimer"));
  if (!timer_class) return false;
  PyRef timer = PyRef::steal(PyObject_CallMethod(timer_class.get(), "start", nullptr));
  if (!timer) return false;
  PyRef timing = PyRef::steal(PyObject_CallMethod(timer.get(), "stop", nullptr));
  if (!timing) return false;
  frame::ClassState& cls = tessaro_python::sol::PyTiming::state();
  if (cls.ready.load() != nullptr) return true;
  cls.type = reinterpret_cast<PyTypeObject*>(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(timing.get()))));
  cls.attributes_filled = true;
  cls.ready.store(cls.type);
  return true;
}

}  // namespace tessaro_hooks

// `PySamplesIterator`, `PySampleView` and `PySampleIterator`: the samples of a solution, one
// sample, and the values of one sample, read in place under the solution's read lock at each
// access. Python values are made after the lock is released, except the plain numbers of
// `tolist()` and `to_dict()`, whose making runs no Python code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "error/error.hpp"
#include "python/args/elementary.hpp"
#include "python/args/var.hpp"
#include "python/classes.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/into_python.hpp"
#include "python/sol/sol.hpp"
#include "python/sol/utils.hpp"
#include "python/variable/variable.hpp"
#include "util/bits.hpp"

namespace tessaro_python::sol {
namespace {

using frame::PyRef;
using tessaro_core::solution::Assignment;
using tessaro_core::solution::SampleKey;
using tessaro_core::solution::SampleView;
using tessaro_error::TessaroError;

PyObject* value_object(const Assignment& value) {
  PyObject* object = assignment_object(value);
  if (object == nullptr) errors::throw_pending();
  return object;
}

// ---- PySamplesIterator --------------------------------------------------------------------------

// The index of `samples[index]`: a sample position, or a (sample, variable) pair of positions.
struct SamplesIndex {
  using Payload = std::variant<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>>;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    if (PyLong_Check(object)) {
      std::optional<std::uint64_t> position;
      if (!args::Usize::extract(object, position)) return false;
      out.emplace(std::in_place_index<0>, *position);
      return true;
    }
    std::optional<std::pair<std::uint64_t, std::uint64_t>> pair;
    if (!args::Pair<args::Usize, args::Usize>::extract(object, pair)) return false;
    out.emplace(std::in_place_index<1>, *pair);
    return true;
  }
};

std::size_t samples_length(const SamplesCursor& cursor) { return cursor.cell.read()->num_rows(); }

// The next sample's view, or the end; the position moves on every call.
std::optional<SampleAt> samples_next(SamplesCursor& cursor) {
  const std::uint64_t position = cursor.position++;
  if (!cursor.cell.read()->sample(position)) return std::nullopt;
  return SampleAt{cursor.cell, position};
}

PyObject* samples_item(const SamplesCursor& cursor, SamplesIndex::Payload index) {
  if (const auto* i = std::get_if<0>(&index)) {
    const std::size_t n = cursor.cell.read()->num_rows();
    if (*i >= n) {
      throw errors::PythonException::index_error("index '" + std::to_string(*i) + "' out of bounds for '" +
                                                 std::to_string(n) + "' num samples");
    }
    return frame::to_python(SampleAt{cursor.cell, *i});
  }
  const auto [i, j] = std::get<1>(index);
  const std::size_t n = cursor.cell.read()->num_rows();
  const std::size_t m = cursor.cell.read()->num_columns();
  if (i >= n || j >= m) {
    throw errors::PythonException::index_error("index '(" + std::to_string(i) + ", " + std::to_string(j) +
                                               ")' out of bounds for '(" + std::to_string(n) + ", " +
                                               std::to_string(m) + ")' (num samples, sample len)");
  }
  const double value = cursor.cell.read()->index(i, j);
  return PyFloat_FromDouble(value);
}

// Fills the `n` row lists of `rows` (of one slot per column) with the samples' values, as
// `Column::as_assignment` gives them. Column by column within blocks of rows, whose lists stay in
// the cache; binary and spin cells (saturated to 8 bits) share the objects of a table of ints.
void fill_rows(const tessaro_core::solution::Solution& solution, PyObject* rows, std::size_t n) {
  using tessaro_core::solution::Column;
  using tessaro_core::solution::ColumnKind;
  using tessaro_core::solution::saturate;
  std::vector<const Column*> columns;
  columns.reserve(solution.num_columns());
  for (const auto& entry : solution.columns()) columns.push_back(&entry.second);
  for (const Column* column : columns) {
    if (column->size() >= n) continue;
    // A short column: the samples' own reading, which refuses it.
    for (std::size_t i = 0; i < n; ++i) {
      PyObject* row = PyList_GET_ITEM(rows, static_cast<Py_ssize_t>(i));
      const std::vector<Assignment> values = SampleView(solution, i).to_vec();
      for (std::size_t j = 0; j < values.size(); ++j) {
        PyList_SET_ITEM(row, static_cast<Py_ssize_t>(j), value_object(values[j]));
      }
    }
    return;
  }
  constexpr int kLowest = -128;  // the ints of int8 and uint8 cells
  std::vector<PyRef> small;
  small.reserve(384);
  for (int v = kLowest; v < 256; ++v) {
    small.push_back(PyRef::steal(PyLong_FromLong(v)));
    if (!small.back()) errors::throw_pending();
  }
  const auto shared = [&](int v) { return Py_NewRef(small[static_cast<std::size_t>(v - kLowest)].get()); };
  constexpr std::size_t kBlock = 256;
  for (std::size_t first = 0; first < n; first += kBlock) {
    const std::size_t end = std::min(n, first + kBlock);
    for (std::size_t j = 0; j < columns.size(); ++j) {
      const auto put = [&](std::size_t i, PyObject* value) {
        if (value == nullptr) errors::throw_pending();
        PyList_SET_ITEM(PyList_GET_ITEM(rows, static_cast<Py_ssize_t>(i)), static_cast<Py_ssize_t>(j), value);
      };
      if (columns[j]->packed()) {
        // A bit 1 is a binary 1 or a spin -1.
        const auto one = static_cast<int>(columns[j]->bit_value(true));
        const auto zero = static_cast<int>(columns[j]->bit_value(false));
        const std::uint64_t* bits = columns[j]->bits().data();
        for (std::size_t i = first; i < end; ++i) put(i, shared(tessaro_util::word_bit(bits, i) ? one : zero));
        continue;
      }
      const double* values = columns[j]->values().data();
      switch (columns[j]->kind()) {
        case ColumnKind::Binary:
          for (std::size_t i = first; i < end; ++i) put(i, shared(saturate<std::uint8_t>(values[i])));
          break;
        case ColumnKind::Spin:
          for (std::size_t i = first; i < end; ++i) put(i, shared(saturate<std::int8_t>(values[i])));
          break;
        case ColumnKind::Integer:
          for (std::size_t i = first; i < end; ++i) put(i, PyLong_FromLongLong(saturate<std::int64_t>(values[i])));
          break;
        case ColumnKind::Real:
          for (std::size_t i = first; i < end; ++i) put(i, PyFloat_FromDouble(values[i]));
          break;
      }
    }
  }
}

// One list per sample of the sample's values. The lists are made with the lock released (making
// them may run the collector, and with it Python code) and filled under it; should the solution
// change its shape meanwhile, they are made again.
PyObject* tolist(const SamplesCursor& cursor) {
  std::size_t n = 0;
  std::size_t m = 0;
  {
    const auto solution = cursor.cell.read();
    n = solution->num_rows();
    m = solution->num_columns();
  }
  while (true) {
    PyRef rows = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(n)));
    if (!rows) errors::throw_pending();
    for (std::size_t i = 0; i < n; ++i) {
      PyObject* row = PyList_New(static_cast<Py_ssize_t>(m));
      if (row == nullptr) errors::throw_pending();
      PyList_SET_ITEM(rows.get(), static_cast<Py_ssize_t>(i), row);
    }
    const auto solution = cursor.cell.read();
    if (solution->num_rows() != n || solution->num_columns() != m) {
      n = solution->num_rows();
      m = solution->num_columns();
      continue;
    }
    fill_rows(*solution, rows.get(), n);
    return rows.release();
  }
}

std::string samples_text(const SamplesCursor& cursor) {
  return "{\n" + join_sample_views(*cursor.cell.read(), ",\n") + "\n}";
}

const frame::Block<PySamplesIterator,
                   frame::Method<"tolist($self)", &tolist>,
                   frame::IterSelf,
                   frame::Slot<Py_tp_iternext, &samples_next>,
                   frame::Slot<Py_mp_subscript, &samples_item, frame::Arg<"index", SamplesIndex>>,
                   frame::Slot<Py_mp_length, &samples_length>,
                   frame::Slot<Py_tp_str, &samples_text>>
    samples_block;

// ---- PySampleView -------------------------------------------------------------------------------

// The item of `view[item]`: a non-negative integer that fits 64 bits (a column position), a str (a
// name), a variable, or else an object whose `_v` attribute holds a variable. A missing attribute
// raises the lookup's AttributeError as it is.
SampleKey sample_key(PyObject* item) {
  if (PyLong_Check(item)) {
    const unsigned long long position = frame::python_code::long_as_unsigned_long_long(item);
    if (!(position == static_cast<unsigned long long>(-1) && PyErr_Occurred())) {
      return SampleKey(std::in_place_index<0>, static_cast<std::size_t>(position));
    }
    PyErr_Clear();
  } else if (PyUnicode_Check(item)) {
    std::optional<std::string> name;
    if (!args::Str::extract(item, name)) errors::throw_pending();
    return SampleKey(std::in_place_index<1>, std::move(*name));
  } else if (frame::Class<variable::PyVariable>::is_instance(item)) {
    std::optional<tessaro_core::VarRef> var;
    if (!args::Instance<variable::PyVariable>::extract(item, var)) errors::throw_pending();
    return SampleKey(std::in_place_index<2>, std::move(*var));
  }
  PyRef held = PyRef::steal(frame::python_code::get_attr_string(item, "_v"));
  if (!held) errors::throw_pending();
  std::optional<tessaro_core::VarRef> var;
  if (!args::Instance<variable::PyVariable>::extract(held.get(), var)) errors::throw_pending();
  return SampleKey(std::in_place_index<2>, std::move(*var));
}

// The item is read once the view is borrowed.
PyObject* view_item(const SampleAt& view, PyObject* item) {
  const SampleKey key = sample_key(item);
  Assignment value;
  {
    const auto solution = view.cell.read();
    value = SampleView(*solution, view.index).at(key);
  }
  return value_object(value);
}

std::size_t view_length(const SampleAt& view) { return view.cell.read()->num_columns(); }

SampleCursor view_iter(const SampleAt& view) { return SampleCursor{view.cell, view.index, 0}; }

PyObject* to_dict(const SampleAt& view) {
  std::vector<std::pair<std::string, PyRef>> entries;
  {
    const auto solution = view.cell.read();
    entries = sample_dict_entries(SampleView(*solution, view.index));
  }
  return frame::dict_of(std::move(entries));
}

std::string view_text(const SampleAt& view) { return sample_text(view.cell, view.index); }

const frame::Block<PySampleView,
                   frame::Method<"to_dict($self)", &to_dict>,
                   frame::Slot<Py_mp_subscript, &view_item, frame::Object>,
                   frame::Slot<Py_mp_length, &view_length>,
                   frame::Slot<Py_tp_iter, &view_iter>,
                   frame::Slot<Py_tp_str, &view_text>>
    view_block;

// ---- PySampleIterator ---------------------------------------------------------------------------

// The value at the next position, as `view[position]` gives it; any failure of that lookup ends
// the iteration.
std::optional<PyRef> values_next(SampleCursor& cursor) {
  const std::uint64_t position = cursor.position++;
  Assignment value;
  try {
    const auto solution = cursor.cell.read();
    value = SampleView(*solution, cursor.index).at(SampleKey(std::in_place_index<0>, position));
  } catch (const TessaroError&) {
    return std::nullopt;
  }
  return PyRef::steal(value_object(value));
}

std::size_t values_length(const SampleCursor& cursor) { return cursor.cell.read()->num_columns(); }

const frame::Block<PySampleIterator,
                   frame::IterSelf,
                   frame::Slot<Py_tp_iternext, &values_next>,
                   frame::Slot<Py_mp_length, &values_length>>
    values_block;

}  // namespace
}  // namespace tessaro_python::sol

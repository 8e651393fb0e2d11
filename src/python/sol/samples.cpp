#include "python/sol/samples.hpp"

#include <limits>
#include <unordered_map>
#include <utility>

#include "python/args/elementary.hpp"
#include "python/frame/object.hpp"
#include "python/frame/python_errors.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::sol {
namespace {

using frame::PyRef;

class TableReader {
 public:
  explicit TableReader(std::size_t samples_hint) { table_.starts.reserve(samples_hint + 1); }

  // Reads one sample; false with the error set.
  bool add(PyObject* sample) {
    if (!PyDict_Check(sample)) {
      frame::set_cast_error(sample, "PyDict");
      return false;
    }
    const std::size_t start = table_.entry_keys.size();
    if (!add_direct(sample)) {
      if (PyErr_Occurred()) return false;
      // Some entry needs Python code to convert, which may change the dict: read a copy of it.
      table_.entry_keys.resize(start);
      table_.entry_values.resize(start);
      if (!add_items(sample)) return false;
    }
    table_.starts.push_back(table_.entry_keys.size());
    return true;
  }

  SampleTable take() { return std::move(table_); }

 private:
  // The entries of a dict whose keys and values convert without running Python code: keys known
  // already, exact strs or variables; values floats, ints or bools. False without an error at the
  // first entry that is not so, false with the error set when a conversion fails.
  bool add_direct(PyObject* sample) {
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    std::size_t j = 0;
    while (PyDict_Next(sample, &position, &key, &value)) {
      double number = 0.0;
      if (PyFloat_CheckExact(value)) {
        number = PyFloat_AS_DOUBLE(value);
      } else if (PyLong_CheckExact(value)) {
        number = PyLong_AsDouble(value);
        if (number == -1.0 && PyErr_Occurred()) return false;
      } else if (PyBool_Check(value)) {
        number = value == Py_True ? 1.0 : 0.0;
      } else {
        return false;
      }
      std::uint32_t index = 0;
      if (!known_key(key, j, index)) {
        if (!PyUnicode_CheckExact(key) && Py_TYPE(key) != frame::Class<variable::PyVariable>::type()) return false;
        if (!new_key(key, j, index)) return false;
      }
      push(index, number);
      ++j;
    }
    return true;
  }

  // The entries of a copy of the dict's items, each key converted before its value.
  bool add_items(PyObject* sample) {
    PyRef items = PyRef::steal(PyDict_Items(sample));
    if (!items) return false;
    const Py_ssize_t count = PyList_GET_SIZE(items.get());
    for (Py_ssize_t j = 0; j < count; ++j) {
      PyObject* entry = PyList_GET_ITEM(items.get(), j);
      PyObject* key = PyTuple_GET_ITEM(entry, 0);
      std::uint32_t index = 0;
      const auto at = static_cast<std::size_t>(j);
      if (!known_key(key, at, index) && !new_key(key, at, index)) return false;
      std::optional<double> number;
      if (!args::F64::extract(PyTuple_GET_ITEM(entry, 1), number)) return false;
      push(index, *number);
    }
    return true;
  }

  // The number of a key object met before: first the key at the same place of the previous
  // sample, then any.
  bool known_key(PyObject* key, std::size_t j, std::uint32_t& index) {
    if (j < previous_.size() && previous_[j].first == key) {
      index = previous_[j].second;
      return true;
    }
    const auto found = numbers_.find(key);
    if (found == numbers_.end()) return false;
    index = found->second;
    remember(key, j, index);
    return true;
  }

  // Converts a key object met for the first time and numbers it; false with the error set.
  bool new_key(PyObject* key, std::size_t j, std::uint32_t& index) {
    std::optional<args::VarKey::Payload> converted;
    if (!args::VarKey::extract(key, converted)) return false;
    if (table_.keys.size() == std::numeric_limits<std::uint32_t>::max()) {
      PyErr_SetString(PyExc_OverflowError, "too many distinct keys");
      return false;
    }
    index = static_cast<std::uint32_t>(table_.keys.size());
    table_.keys.push_back(std::move(*converted));
    table_.key_objects.push_back(PyRef::borrow(key));
    numbers_.emplace(key, index);
    remember(key, j, index);
    return true;
  }

  void remember(PyObject* key, std::size_t j, std::uint32_t index) {
    if (j >= previous_.size()) previous_.resize(j + 1, {nullptr, 0});
    previous_[j] = {key, index};
  }

  void push(std::uint32_t index, double value) {
    table_.entry_keys.push_back(index);
    table_.entry_values.push_back(value);
  }

  SampleTable table_;
  std::unordered_map<PyObject*, std::uint32_t> numbers_;
  std::vector<std::pair<PyObject*, std::uint32_t>> previous_;
};

}  // namespace

bool SamplesArg::extract(PyObject* object, std::optional<Payload>& out) {
  PyObject* iterator = nullptr;
  std::size_t hint = 0;
  if (!args::detail::begin_sequence(object, iterator, hint)) return false;
  TableReader reader(hint);
  bool ok = true;
  while (PyObject* item = PyIter_Next(iterator)) {
    ok = reader.add(item);
    Py_DECREF(item);
    if (!ok) break;
  }
  Py_DECREF(iterator);
  if (!ok || PyErr_Occurred()) return false;
  out.emplace(reader.take());
  return true;
}

}  // namespace tessaro_python::sol

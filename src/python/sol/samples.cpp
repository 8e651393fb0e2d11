#include "python/sol/samples.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "python/args/elementary.hpp"
#include "python/frame/into_python.hpp"
#include "python/frame/object.hpp"
#include "python/frame/python_errors.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::sol {
namespace {

using frame::PyRef;

class TableReader {
 public:
  // `entries`: the number of entries the dicts of a list or tuple hold before reading, 0 when not
  // known.
  TableReader(std::size_t samples_hint, std::size_t entries) : samples_hint_(samples_hint), entries_(entries) {
    table_.samples.reserve(samples_hint);
  }

  // Reads one sample; false with the error set.
  bool add(PyObject* sample) {
    const std::size_t start = table_.entry_keys.size();
    if (!PyDict_Check(sample) || !add_direct(sample)) {
      if (PyErr_Occurred()) return false;
      // Another mapping, or some entry of a dict needs Python code to convert, which may change the
      // dict: read a copy of its items.
      drop_entries_from(start);
      if (!add_items(sample)) return false;
    }
    if (table_.samples.empty()) reserve_values(table_.entry_keys.size());
    std::pair<std::size_t, std::size_t> range{start, table_.entry_keys.size()};
    if (!table_.samples.empty()) {
      const auto [first, last] = table_.samples.back();
      const auto& keys = table_.entry_keys;
      if (last - first == range.second - start &&
          std::equal(keys.begin() + static_cast<std::ptrdiff_t>(start), keys.end(),
                     keys.begin() + static_cast<std::ptrdiff_t>(first))) {
        table_.entry_keys.resize(start);
        range = {first, last};
      }
    }
    table_.samples.push_back(range);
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
        number = frame::python_code::exact_long_as_double(value);
        if (number == -1.0 && PyErr_Occurred()) return false;
      } else if (PyBool_Check(value)) {
        number = value == Py_True ? 1.0 : 0.0;
      } else {
        return false;
      }
      std::uint32_t index = 0;
      if (!predicted(key, j, index)) {
        if (!PyUnicode_CheckExact(key) && Py_TYPE(key) != frame::Class<variable::PyVariable>::type()) return false;
        if (!look_up(key, j, index)) return false;
      }
      push(index, number);
      ++j;
    }
    return true;
  }

  // The entries of a copy of the mapping's items, each key converted before its value.
  bool add_items(PyObject* sample) {
    PyRef items = PyRef::steal(args::detail::mapping_items(sample));
    if (!items) return false;
    const Py_ssize_t count = PyList_GET_SIZE(items.get());
    for (Py_ssize_t j = 0; j < count; ++j) {
      PyObject* entry = PyList_GET_ITEM(items.get(), j);
      PyObject* key = PyTuple_GET_ITEM(entry, 0);
      std::uint32_t index = 0;
      const auto at = static_cast<std::size_t>(j);
      if (!predicted(key, at, index) && !look_up(key, at, index)) return false;
      std::optional<double> number;
      if (!args::F64::extract(PyTuple_GET_ITEM(entry, 1), number)) return false;
      push(index, *number);
    }
    return true;
  }

  // The key object at place j of the previous sample, met again at place j.
  bool predicted(PyObject* key, std::size_t j, std::uint32_t& index) const noexcept {
    if (j >= previous_.size() || previous_[j].first != key) return false;
    index = previous_[j].second;
    return true;
  }

  // The number of a key met before (an exact str by its text, another key by its identity), or
  // of a new key, converted now; false with the error set.
  bool look_up(PyObject* key, std::size_t j, std::uint32_t& index) {
    const bool text = PyUnicode_CheckExact(key);
    if (text) {
      if (!by_text_) {
        by_text_ = PyRef::steal(PyDict_New());
        if (!by_text_) return false;
      }
      PyObject* known = PyDict_GetItemWithError(by_text_.get(), key);
      if (known != nullptr) {
        index = static_cast<std::uint32_t>(frame::python_code::exact_long_as_unsigned_long(known));
        // Only an object the table holds may be predicted: another could be freed and its
        // address taken by a different key.
        if (table_.keys[index].object.get() == key) remember(key, j, index);
        return true;
      }
      if (PyErr_Occurred()) return false;
    } else if (const auto found = by_identity_.find(key); found != by_identity_.end()) {
      index = found->second;
      remember(key, j, index);
      return true;
    }
    std::optional<args::VarKey::Payload> converted;
    if (!args::VarKey::extract(key, converted)) return false;
    if (table_.keys.size() == std::numeric_limits<std::uint32_t>::max()) {
      PyErr_SetString(PyExc_OverflowError, "too many distinct keys");
      return false;
    }
    index = static_cast<std::uint32_t>(table_.keys.size());
    if (text) {
      PyRef number = PyRef::steal(PyLong_FromUnsignedLong(index));
      if (!number || PyDict_SetItem(by_text_.get(), key, number.get()) < 0) return false;
    } else {
      by_identity_.emplace(key, index);
    }
    table_.keys.push_back(SampleKey{std::move(*converted), PyRef::borrow(key), {}});
    remember(key, j, index);
    return true;
  }

  // The keys of the first sample are, as a rule, the keys of every sample: room for a value per
  // sample each, where the entries of all dicts amount to that much.
  void reserve_values(std::size_t first_entries) {
    if (first_entries == 0 || samples_hint_ > entries_ / first_entries) return;
    for (SampleKey& key : table_.keys) key.values.reserve(samples_hint_);
  }

  void remember(PyObject* key, std::size_t j, std::uint32_t index) {
    if (j >= previous_.size()) previous_.resize(j + 1, {nullptr, 0});
    previous_[j] = {key, index};
  }

  void push(std::uint32_t index, double value) {
    table_.entry_keys.push_back(index);
    table_.keys[index].values.push_back(value);
  }

  // Takes back the entries from `start` on (the values were appended in entry order).
  void drop_entries_from(std::size_t start) {
    while (table_.entry_keys.size() > start) {
      table_.keys[table_.entry_keys.back()].values.pop_back();
      table_.entry_keys.pop_back();
    }
  }

  std::size_t samples_hint_;
  std::size_t entries_;
  SampleTable table_;
  PyRef by_text_;  // exact str -> its number
  std::unordered_map<PyObject*, std::uint32_t> by_identity_;
  std::vector<std::pair<PyObject*, std::uint32_t>> previous_;
};

}  // namespace

bool SamplesArg::extract(PyObject* object, std::optional<Payload>& out) {
  PyObject* iterator = nullptr;
  std::size_t hint = 0;
  if (!args::detail::begin_sequence(object, iterator, hint)) return false;
  std::size_t entries = 0;
  if (PyList_Check(object) || PyTuple_Check(object)) {
    // Counted before any Python code runs.
    PyObject** items = PySequence_Fast_ITEMS(object);
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(object);
    for (Py_ssize_t i = 0; i < count; ++i) {
      if (PyDict_Check(items[i])) entries += static_cast<std::size_t>(PyDict_GET_SIZE(items[i]));
    }
  }
  TableReader reader(hint, entries);
  bool ok = true;
  while (PyObject* item = frame::python_code::iter_next(iterator)) {
    ok = reader.add(item);
    frame::python_code::drop(item);
    if (!ok) break;
  }
  frame::python_code::drop(iterator);
  if (!ok || PyErr_Occurred()) return false;
  out.emplace(reader.take());
  return true;
}

bool SampleArg::extract(PyObject* object, std::optional<Payload>& out) {
  TableReader reader(1, PyDict_Check(object) ? static_cast<std::size_t>(PyDict_GET_SIZE(object)) : 0);
  if (!reader.add(object)) return false;
  out.emplace(reader.take());
  return true;
}

}  // namespace tessaro_python::sol

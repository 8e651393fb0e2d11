/*
 * Converts Python keys into names or variables, one at a time or as a sequence. A single key owns
 * its text, while a sequence stores views into strs that its payload keeps alive. Sequence items
 * that are not strs go through the single-key conversion, so both refuse a bad key alike.
 */
#include "python/args/var_key.hpp"

#include <utility>

#include "python/args/elementary.hpp"
#include "python/args/var.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/into_python.hpp"

namespace tessaro_python::args {

bool VarKey::extract(PyObject* object, std::optional<Payload>& out) {
  if (PyUnicode_Check(object)) {
    std::optional<std::string> name;
    if (!Str::extract(object, name)) return false;
    out.emplace(std::in_place_index<kName>, std::move(*name));
    return true;
  }
  std::optional<tessaro_core::VarRef> var;
  if (PyVarArg::match(object, var)) {
    out.emplace(std::in_place_index<kVariable>, std::move(*var));
    return true;
  }
  // An error raised during the match is passed on as it is; only a plain mismatch gets the
  // TypeError below.
  if (PyErr_Occurred()) return false;
  PyErr_SetString(PyExc_TypeError, "keys have to be 'str' or 'Variable'");
  return false;
}

namespace {

// The key of one item, a view of a str's text or a variable, appended to `keys`.
bool add_key(PyObject* item, std::vector<VarKeyViews::Key>& keys) {
  if (PyUnicode_Check(item)) {
    std::string_view text;
    if (!frame::extract_str_view(item, text)) return false;
    keys.emplace_back(std::in_place_index<0>, text);
    return true;
  }
  // Not a str: a variable, or VarKey's error.
  std::optional<VarKey::Payload> key;
  if (!VarKey::extract(item, key)) return false;
  // The str check above leaves the variable as the only alternative, so std::get cannot throw
  // here.
  keys.emplace_back(std::in_place_index<1>, std::move(std::get<VarKey::kVariable>(*key)));
  return true;
}

}  // namespace

bool VarKeyViews::extract(PyObject* object, std::optional<Payload>& out) {
  PyObject* iterator = nullptr;
  std::size_t hint = 0;
  if (!detail::begin_sequence(object, iterator, hint)) return false;
  Payload items;
  items.keys.reserve(hint);
  bool ok = true;
  if (PyList_CheckExact(object) || PyTuple_CheckExact(object)) {
    // Held at once in a tuple, which no Python code run by a later conversion can change.
    frame::python_code::drop(iterator);
    items.texts.push_back(frame::PyRef::steal(frame::python_code::sequence_tuple(object)));
    PyObject* all = items.texts.back().get();
    if (all == nullptr) return false;
    for (Py_ssize_t i = 0; ok && i < PyTuple_GET_SIZE(all); ++i) ok = add_key(PyTuple_GET_ITEM(all, i), items.keys);
  } else {
    while (PyObject* item = frame::python_code::iter_next(iterator)) {
      // The reference is stored before the text is viewed, so the str outlives the view; growing
      // `texts` moves references, not strs.
      items.texts.push_back(frame::PyRef::steal(item));
      ok = add_key(item, items.keys);
      if (!ok) break;
    }
    frame::python_code::drop(iterator);
  }
  // A null from iter_next means the end or an error, so the pending error tells them apart; `out`
  // is left untouched on failure.
  if (!ok || PyErr_Occurred()) return false;
  out.emplace(std::move(items));
  return true;
}

std::string key_name(const VarKey::Payload& key) {
  if (const auto* name = std::get_if<VarKey::kName>(&key)) return *name;
  return std::get<VarKey::kVariable>(key).name();
}

}  // namespace tessaro_python::args

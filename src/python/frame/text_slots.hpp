// The text slots of the data classes: str() renders the library value behind an object with its
// plain printer, repr() with its debug printer, both with the standard printer options.
//
// The class descriptor says what is printed and what is held meanwhile: `D::printable(content)`
// returns a view whose `*` is the printable value, kept (with the lock it takes, if any) for the
// time of the rendering.
//
//   static ReadGuard<Environment> printable(const ArcEnv& env) { return env.read(); }
//   const SlotEntry io_slots[] = {frame::slot<Py_tp_str, &frame::text_slot<PyEnvironment, TextForm::Plain>>()};
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

#include "io/format.hpp"
#include "python/frame/object.hpp"
#include "python/frame/to_python.hpp"

namespace tessaro_python::frame {

enum class TextForm : std::uint8_t { Plain, Debug };

// A printable view that holds nothing: the printer takes the locks it needs itself.
template <class T>
class Unlocked {
 public:
  explicit Unlocked(const T& value) noexcept : value_(&value) {}
  const T& operator*() const noexcept { return *value_; }

 private:
  const T* value_;
};

template <class D, TextForm Form>
PyObject* text_slot(PyObject* self) {
  Borrow borrow;
  const typename D::Content* content = Class<D>::extract_ref(self, borrow);
  if (content == nullptr) return nullptr;
  std::string text;
  {
    const auto view = D::printable(*content);
    if constexpr (Form == TextForm::Plain) {
      text = tessaro_io::format_plain(*view);
    } else {
      text = tessaro_io::format_debug(*view);
    }
  }
  return new_str(text);
}

}  // namespace tessaro_python::frame

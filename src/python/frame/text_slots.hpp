// The text slots of the data classes: str() renders the library value behind an object with its
// plain printer, repr() with its debug printer, both with the standard printer options.
//
// What is printed, and what is held meanwhile, is a view whose `*` is the printable value, kept
// (with the lock it takes, if any) for the time of the rendering: a content that is printable
// itself is printed as it is; a shared cell (a content with `read()`) under its read lock; a
// descriptor that wants otherwise says so with `printable`:
//
//   static ReadGuard<Model> printable(const ModelContent& model) { return model.cell.read(); }
//   const frame::Block<PyModel, frame::Str, frame::Repr> io_block;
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

template <class D>
auto printable_view(const typename D::Content& content) {
  if constexpr (requires { D::printable(content); }) {
    return D::printable(content);
  } else if constexpr (tessaro_io::Printable<typename D::Content>) {
    return Unlocked<typename D::Content>(content);
  } else {
    return content.read();
  }
}

template <class D, TextForm Form>
PyObject* text_slot(PyObject* self) {
  Borrow borrow;
  const typename D::Content* content = Class<D>::extract_ref(self, borrow);
  if (content == nullptr) return nullptr;
  std::string text;
  {
    const auto view = printable_view<D>(*content);
    if constexpr (Form == TextForm::Plain) {
      text = tessaro_io::format_plain(*view);
    } else {
      text = tessaro_io::format_debug(*view);
    }
  }
  return new_str(text);
}

}  // namespace tessaro_python::frame

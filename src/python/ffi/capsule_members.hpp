// The members `_to_capsule()` and static `_from_capsule(capsule)` of a class, registered in a
// block of their own. They run guarded whatever the class's settings say.
//
// Capsule form: the object's content (a shared handle) travels in a capsule named `Tag`.
//
//   ffi::CapsuleMembers<PyBounds, "builtins.capsule.PyBounds"> bounds_capsule;
//
// Text form: the value travels as the text that names it (enumeration classes, `PyUnbounded`);
// see `TextCapsuleMembers`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "error/error.hpp"
#include "python/args/elementary.hpp"
#include "python/ffi/capsule.hpp"
#include "python/frame/frame.hpp"
#include "types/excerpt.hpp"

namespace tessaro_python::ffi {

// The two members of class `D` from `to_capsule(content)` and `from_capsule(argument)`, whose
// argument converts by `Argument`.
template <class D, auto ToCapsule, auto FromCapsule, class Argument = Capsule>
using CapsuleBlock = frame::Block<D, frame::Method<"_to_capsule($self)", ToCapsule>,
                                  frame::Method<"_from_capsule(capsule)", FromCapsule, Argument>>;

template <class D, frame::FixedString Tag>
struct CapsuleMembers {
  using Content = typename D::Content;

  static PyObject* to_capsule(const Content& content) { return make_capsule(content, Tag.text); }

  // Always an object of the class itself, also when called through a subclass.
  static PyObject* from_capsule(frame::PyRef capsule) {
    std::optional<Content> content = read_capsule<Content>(capsule.get(), Tag.text);
    if (!content) return nullptr;
    return frame::Class<D>::create(std::move(*content));
  }

  CapsuleBlock<D, &to_capsule, &from_capsule> block_{frame::Guard::Always};
};

// Capsule form of a content that holds a cell of its own or stands for part of a model (a view):
// the object's cell travels under `OwnTag`, the model's under `ModelTag`. Reading tries `OwnTag`
// first, then `ModelTag`; a capsule under neither is refused with ValueError "input is an
// unexpected capsule type.". The content offers `own()` and `model()` (pointers to the cell it
// holds, or null) and a constructor from either cell.
template <class D, frame::FixedString OwnTag, frame::FixedString ModelTag>
struct ViewCapsuleMembers {
  using Content = typename D::Content;
  using OwnCell = std::remove_cvref_t<decltype(*std::declval<const Content&>().own())>;
  using ModelCell = std::remove_cvref_t<decltype(*std::declval<const Content&>().model())>;

  static PyObject* to_capsule(const Content& content) {
    if (const ModelCell* model = content.model()) return make_capsule(*model, ModelTag.text);
    return make_capsule(*content.own(), OwnTag.text);
  }

  static PyObject* from_capsule(frame::PyRef capsule) {
    if (std::optional<OwnCell> cell = read_capsule<OwnCell>(capsule.get(), OwnTag.text)) {
      return frame::Class<D>::create(Content(std::move(*cell)));
    }
    PyErr_Clear();
    if (std::optional<ModelCell> model = read_capsule<ModelCell>(capsule.get(), ModelTag.text)) {
      return frame::Class<D>::create(Content(std::move(*model)));
    }
    PyErr_SetString(PyExc_ValueError, "input is an unexpected capsule type.");
    return nullptr;
  }

  CapsuleBlock<D, &to_capsule, &from_capsule> block_{frame::Guard::Always};
};

// The text-form members of the class `D`, described by `Texts`:
//
//   struct VtypeTexts {
//     static constexpr std::size_t count = 5;
//     static constexpr const char* refusal = "unknown vtype capsule: ";
//     static std::string_view text(std::size_t index);  // "builtins.capsule.vtype.binary", ...
//     static Vtype value(std::size_t index);            // the value that text(index) names
//     static std::size_t index(const Vtype& value);     // the index of its text
//   };
//
// A text that is none of the class's (compared whole, byte for byte) is refused with the library
// error Internal: the refusal followed by the text received.
template <class D, class Texts>
struct TextCapsuleMembers {
  using Content = typename D::Content;

  static std::string_view to_capsule(const Content& content) { return Texts::text(Texts::index(content)); }

  static PyObject* from_capsule(std::string_view text) {
    for (std::size_t i = 0; i < Texts::count; ++i) {
      if (text == Texts::text(i)) return frame::Class<D>::create(Texts::value(i));
    }
    throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Internal,
                                      Texts::refusal + tessaro_types::excerpt(text));
  }

  CapsuleBlock<D, &to_capsule, &from_capsule, args::StrView> block_{frame::Guard::Always};
};

}  // namespace tessaro_python::ffi

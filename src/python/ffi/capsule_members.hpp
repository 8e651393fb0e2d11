// The members `_to_capsule()` and static `_from_capsule(capsule)` of a class, registered in a
// block of their own. They run guarded whatever the class's row says.
//
// Capsule form: the object's content (a shared handle) travels in a capsule named `Tag`.
//
//   ffi::CapsuleMembers<PyBounds, "PyBounds", "builtins.capsule.PyBounds"> bounds_capsule;
//
// Text form: the value travels as the text that names it (enumeration classes, `PyUnbounded`);
// see `TextCapsuleMembers`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "error/error.hpp"
#include "python/args/elementary.hpp"
#include "python/ffi/capsule.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"

namespace tessaro_python::ffi {

inline constexpr const char* kToCapsuleDoc = "_to_capsule($self)\n--\n\n";
inline constexpr const char* kFromCapsuleDoc = "_from_capsule(capsule)\n--\n\n";

template <class D, frame::FixedName ClassName, frame::FixedName Tag>
class CapsuleMembers {
 public:
  CapsuleMembers() : block_(D::state(), entries_, {}, frame::Guard::Always) {}

 private:
  static PyObject* to_capsule(PyObject* self) {
    frame::SharedRef<D> content(self);
    if (!content) return nullptr;
    return make_capsule(*content, Tag.text);
  }

  // Always an object of the class itself, also when called through a subclass.
  static PyObject* from_capsule(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    typename frame::Signature<1>::Arguments a;
    if (!signature.match(args, nargs, kwnames, a)) return nullptr;
    std::optional<frame::PyRef> capsule;
    if (!frame::convert<Capsule>("capsule", a[0], capsule)) return nullptr;
    std::optional<typename D::Content> content = read_capsule<typename D::Content>(capsule->get(), Tag.text);
    if (!content) return nullptr;
    return frame::Class<D>::create(std::move(*content));
  }

  static constinit inline frame::Signature<1> signature{ClassName.text, "_from_capsule", {"capsule"}, 1};
  const frame::MemberEntry entries_[2] = {
      frame::method<&to_capsule>("_to_capsule", kToCapsuleDoc),
      frame::static_method<&from_capsule>("_from_capsule", kFromCapsuleDoc),
  };
  frame::MemberBlock block_;
};

// Capsule form of a content that holds a cell of its own or stands for part of a model (a view):
// the object's cell travels under `OwnTag`, the model's under `ModelTag`. Reading tries `OwnTag`
// first, then `ModelTag`; a capsule under neither is refused with ValueError "input is an
// unexpected capsule type.". The content offers `own()` and `model()` (pointers to the cell it
// holds, or null) and a constructor from either cell.
template <class D, frame::FixedName ClassName, frame::FixedName OwnTag, frame::FixedName ModelTag>
class ViewCapsuleMembers {
 public:
  ViewCapsuleMembers() : block_(D::state(), entries_, {}, frame::Guard::Always) {}

 private:
  using Content = typename D::Content;
  using OwnCell = std::remove_cvref_t<decltype(*std::declval<const Content&>().own())>;
  using ModelCell = std::remove_cvref_t<decltype(*std::declval<const Content&>().model())>;

  static PyObject* to_capsule(PyObject* self) {
    frame::SharedRef<D> content(self);
    if (!content) return nullptr;
    if (const ModelCell* model = content->model()) return make_capsule(*model, ModelTag.text);
    return make_capsule(*content->own(), OwnTag.text);
  }

  static PyObject* from_capsule(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    typename frame::Signature<1>::Arguments a;
    if (!signature.match(args, nargs, kwnames, a)) return nullptr;
    std::optional<frame::PyRef> capsule;
    if (!frame::convert<Capsule>("capsule", a[0], capsule)) return nullptr;
    if (std::optional<OwnCell> cell = read_capsule<OwnCell>(capsule->get(), OwnTag.text)) {
      return frame::Class<D>::create(Content(std::move(*cell)));
    }
    PyErr_Clear();
    if (std::optional<ModelCell> model = read_capsule<ModelCell>(capsule->get(), ModelTag.text)) {
      return frame::Class<D>::create(Content(std::move(*model)));
    }
    PyErr_SetString(PyExc_ValueError, "input is an unexpected capsule type.");
    return nullptr;
  }

  static constinit inline frame::Signature<1> signature{ClassName.text, "_from_capsule", {"capsule"}, 1};
  const frame::MemberEntry entries_[2] = {
      frame::method<&to_capsule>("_to_capsule", kToCapsuleDoc),
      frame::static_method<&from_capsule>("_from_capsule", kFromCapsuleDoc),
  };
  frame::MemberBlock block_;
};

// The text-form members of the class `D`, described by `Texts`:
//
//   struct VtypeTexts {
//     static constexpr const char* class_name = "PyVtype";
//     static constexpr const char* refusal = "unknown vtype capsule: ";
//     static constexpr std::array<const char*, 5> texts = {"builtins.capsule.vtype.binary", ...};
//     static Vtype value(std::size_t index);         // the value that texts[index] names
//     static std::size_t index(const Vtype& value);  // the index of its text
//   };
//
// A text that is none of the class's (compared whole, byte for byte) is refused with the library
// error Internal: the refusal followed by the text received.
template <class D, class Texts>
class TextCapsuleMembers {
 public:
  TextCapsuleMembers() : block_(D::state(), entries_, {}, frame::Guard::Always) {}

 private:
  static PyObject* to_capsule(PyObject* self) {
    frame::SharedRef<D> content(self);
    if (!content) return nullptr;
    return PyUnicode_FromString(Texts::texts[Texts::index(*content)]);
  }

  static PyObject* from_capsule(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    typename frame::Signature<1>::Arguments a;
    if (!signature.match(args, nargs, kwnames, a)) return nullptr;
    std::optional<std::string_view> text;
    if (!frame::convert<args::StrView>("capsule", a[0], text)) return nullptr;
    for (std::size_t i = 0; i < Texts::texts.size(); ++i) {
      if (*text == Texts::texts[i]) return frame::Class<D>::create(Texts::value(i));
    }
    throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Internal, Texts::refusal + std::string(*text));
  }

  static constinit inline frame::Signature<1> signature{Texts::class_name, "_from_capsule", {"capsule"}, 1};
  const frame::MemberEntry entries_[2] = {
      frame::method<&to_capsule>("_to_capsule", kToCapsuleDoc),
      frame::static_method<&from_capsule>("_from_capsule", kFromCapsuleDoc),
  };
  frame::MemberBlock block_;
};

}  // namespace tessaro_python::ffi

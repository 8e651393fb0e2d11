// The class machinery of the module, in one include. How the pieces fit:
//
// Adding a class: a descriptor beside its family's code, its members in blocks, and its place in
// the module's list of classes (src/python/classes.hpp), which is the module's order:
//
//   struct PyEnvironment : frame::ClassDef<PyEnvironment, "PyEnvironment", frame::kGuarded> {
//     using Content = tessaro_core::ArcEnv;               // held inline by every object
//     using Constructor = frame::Def<"PyEnvironment()">;  // the constructor's text signature
//   };
// Where members return the content, its class makes the object: the class of the list that holds
// that content type (a content that several classes hold names its class with `frame::ClassOf`).
//
// Adding a member: its text signature and a C++ function, in a block of the source file of its
// concern (blocks register with the class at load; a family's files each add their own):
//
//   VarRef get_variable(const ArcEnv& env, std::string_view name) { return env.lookup(name); }
//   const frame::Block<PyEnvironment,
//                      frame::Constructor<&new_environment>,
//                      frame::Method<"get_variable($self, name)", &get_variable, args::StrView>,
//                      frame::Getter<"id", &id>,
//                      frame::Str>
//       access_block;
//
// The text signature is the member's only description: its name, receiver, parameters and
// defaults, its `__text_signature__` and the names in its argument errors all come from it, and
// a converter list or function that does not fit it does not compile (bind.hpp, signature.hpp).
//
// Errors, one rule per layer:
// - typed member functions (and the library they call) throw: a library error
//   (`TessaroError`), an exception result (`errors::PythonException`: one of the module's
//   classes, or the interpreter's own as `PythonException(PyExc_ValueError, text)`), or, after a
//   failed call of the interpreter, `errors::throw_pending()`. The trampoline turns each into its Python
//   exception in one place (trampoline.hpp).
// - the machinery's own C-API-level pieces (converters, the matcher, slot functions with a C
//   calling form, `to_python`) follow CPython: set the error and return the form's error value.
//   A typed function may return PyObject* null with the error set for the same reason.
//
// Python objects held by a content: the class takes part in the cycle collection by declaring
// `traverse` and `clear` in its descriptor (collect.hpp).
//
// Texts: str() and repr() of a class are the entries `frame::Str` and `frame::Repr`, which print
// the content with its one formatter (tessaro_io::CustomFormat) in plain or debug form.
#pragma once

#include "python/frame/bind.hpp"
#include "python/frame/collect.hpp"
#include "python/frame/compare.hpp"
#include "python/frame/converter.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/signature.hpp"
#include "python/frame/text_slots.hpp"
#include "python/frame/to_python.hpp"

#include "python/errors/conversion.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

#include "python/errors/captured.hpp"

namespace tessaro_python::errors {
namespace {

using tessaro_error::ErrorKind;
// The class columns of the kinds' list name one of the module's classes, or one of these.
namespace raised {
using enum ExceptionClass;
// Python's IndexError.
inline constexpr std::optional<ExceptionClass> IndexError = std::nullopt;
// The class of the inner error: WithCause never looks its own class up.
inline constexpr std::optional<ExceptionClass> InnerClass = std::nullopt;
}  // namespace raised

// The class of each kind, none where it is not one of the module's.
constexpr std::array<std::optional<ExceptionClass>, tessaro_error::kNumErrorKinds> kClassOf{{
#define TESSARO_ERROR_KIND_CLASS(kind, payload, before, middle, after, cls) std::optional<ExceptionClass>(raised::cls),
    TESSARO_ERROR_KINDS(TESSARO_ERROR_KIND_CLASS)
#undef TESSARO_ERROR_KIND_CLASS
}};

constexpr std::optional<ExceptionClass> class_of(ErrorKind kind) { return kClassOf[static_cast<std::size_t>(kind)]; }

PythonException pending(const tessaro_error::TessaroError& error) {
  std::optional<ExceptionClass> cls = class_of(error.kind());
  std::string text = error.plain_text();
  if (!cls) return PythonException::index_error(std::move(text)).with_note(error.note());
  return PythonException(*cls, std::move(text)).with_note(error.note());
}

}  // namespace

PythonException to_python_exception(tessaro_error::TessaroError error) {
  if (error.kind() != ErrorKind::WithCause) return pending(error);

  // The inner error's text makes the message; the captured exception becomes the cause.
  PythonException inner = to_python_exception(*error.inner());
  auto* cause = static_cast<PyObject*>(error.exception().release());
  Attached attached;
  PyObject* exception = std::move(inner).build();
  if (cause != nullptr) {
    PyException_SetCause(exception, cause);  // takes over `cause`; sets __suppress_context__
  }
  return PythonException::built(exception);
}

}  // namespace tessaro_python::errors

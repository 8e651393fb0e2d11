// TessaroError: the one error type of the model library.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace tessaro_error {

// The kinds in their fixed order; the Python layer maps them to exception classes by position.
enum class ErrorKind : std::uint8_t {
  DifferentEnvironments,
  VariableExists,
  VariableNotExisting,
  VariableNameInvalid,
  ConstraintNameInvalid,
  InvalidBounds,
  InvalidInversion,
  Compression,
  Decoding,
  Formatter,
  UnsupportedOperation,
  Internal,
  Dtype,
  Computation,
  NoConstraintForKey,
  DuplicateConstraintName,
  ModelNotQuadratic,
  ModelNotUnconstrained,
  ModelSenseNotMinimize,
  Vtype,
  Translation,
  IndexOutOfBounds,
  Evaluation,
  SampleIncorrectLength,
  SampleUnexpectedVariable,
  SampleIncompatibleVtype,
  VariableNames,
  TransformationPass,
  AnalysisPass,
  IfElsePass,
  MetaAnalysisPass,
  Compilation,
  RandomSampling,
  WithCause,
};

inline constexpr std::size_t kNumErrorKinds = 34;

// What a kind carries besides itself.
enum class Payload : std::uint8_t {
  None,     // no payload
  Text,     // one ErrString
  NameText, // a plain text (a variable's or a pass's name), then an ErrString
  Cause,    // an inner error and a captured Python exception
};

std::string_view kind_name(ErrorKind kind) noexcept;
Payload kind_payload(ErrorKind kind) noexcept;

// The hooks through which the Python layer manages captured exceptions; the library never
// touches a Python object itself. Until they are installed (as in the C++ tests) a handle is
// neither counted nor described.
struct PyErrHooks {
  void (*take_reference)(void* object);     // a copy of the handle was made
  void (*release_reference)(void* object);  // a handle was dropped
  std::string (*debug_text)(void* object);  // the interpreter's debug description
};
void install_py_err_hooks(const PyErrHooks& hooks) noexcept;

// A captured Python exception: a counted reference, shared (never copied) by copies.
class PyErrW {
 public:
  PyErrW() noexcept = default;
  // Takes over one reference to `object`.
  explicit PyErrW(void* object) noexcept : object_(object) {}
  PyErrW(const PyErrW& other) noexcept;
  PyErrW(PyErrW&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  PyErrW& operator=(PyErrW other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~PyErrW();

  void* get() const noexcept { return object_; }
  // Hands the reference to the caller.
  void* release() noexcept {
    void* object = object_;
    object_ = nullptr;
    return object;
  }

  // "PyErrW { err: ... }"
  void append_debug(std::string& out) const;

 private:
  void* object_ = nullptr;
};

class TessaroError : public std::exception {
 public:
  // A kind without payload.
  explicit TessaroError(ErrorKind kind);
  // A kind with one ErrString.
  TessaroError(ErrorKind kind, std::string text);
  // A kind with a name and an ErrString.
  TessaroError(ErrorKind kind, std::string name, std::string text);
  // WithCause: `inner` with the Python exception that came with it.
  static TessaroError with_cause(TessaroError inner, PyErrW exception);

  TessaroError(const TessaroError& other);
  TessaroError(TessaroError&& other) noexcept = default;
  TessaroError& operator=(const TessaroError& other);
  TessaroError& operator=(TessaroError&& other) noexcept = default;
  ~TessaroError() override = default;

  ErrorKind kind() const noexcept { return kind_; }
  // The first text of a NameText kind.
  const std::string& name() const noexcept { return name_; }
  // The ErrString of a Text or NameText kind.
  const std::string& text() const noexcept { return text_; }
  // The inner error and the exception of WithCause (null and empty otherwise).
  const TessaroError* inner() const noexcept { return inner_.get(); }
  const PyErrW& exception() const noexcept { return exception_; }
  PyErrW& exception() noexcept { return exception_; }

  // The message users read: the kind's template with the payload inserted verbatim.
  std::string plain_text() const;
  void append_plain(std::string& out) const;
  // The kind's name with its payload's debug forms in parentheses.
  std::string debug_text() const;
  void append_debug(std::string& out) const;

  const char* what() const noexcept override;

 private:
  TessaroError() = default;

  ErrorKind kind_ = ErrorKind::Internal;
  std::string name_;
  std::string text_;
  std::unique_ptr<TessaroError> inner_;
  PyErrW exception_;
  mutable std::string what_;
};

// Conversions of lower-layer failures into their fixed kinds.
TessaroError formatting_failed();
TessaroError variant_not_found();
// An operating-system input/output failure with error number `errnum`.
TessaroError io_failed(int errnum);
TessaroError protobuf_decode_failed(std::string message);
// An invalid range handed to the uniform random distribution: empty, or with a non-finite end.
TessaroError uniform_range_invalid(bool non_finite);

// The system's description of `errnum` followed by " (os error {errnum})".
std::string os_error_text(int errnum);

}  // namespace tessaro_error

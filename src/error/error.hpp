// TessaroError: the one error type of the model library.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace tessaro_error {

// Every error kind, one row each, in the kinds' fixed order:
//   X(kind, payload, before, middle, after, class)
// `payload` is what the kind carries (Payload below). Its message is `before`, the payload's name
// (NameText only), `middle`, its text, `after`. `class` is the exception class the Python layer
// raises for it: one of the module's classes, `IndexError` (Python's own), or `InnerClass` (the
// class of the inner error, for WithCause). Adding a kind is adding its row.
#define TESSARO_ERROR_KINDS(X) \
  X(DifferentEnvironments, None, "different environments encountered", "", "", PyDifferentEnvsError) \
  X(VariableExists, Text, "variable exists: ", "", "", PyVariableExistsError) \
  X(VariableNotExisting, Text, "variable does not exist: ", "", "", PyVariableNotExistingError) \
  X(VariableNameInvalid, NameText, "variable name '", "' invalid: ", "", PyVariableNamesError) \
  X(ConstraintNameInvalid, Text, "constraint name invalid: ", "", "", PyIllegalConstraintNameError) \
  X(InvalidBounds, Text, "invalid bounds: ", "", "", PyVariableCreationError) \
  X(InvalidInversion, Text, "invalid inversion: ", "", "", PyUnsupportedOperationError) \
  X(Compression, Text, "compression failed: ", "", "", PyCompressionError) \
  X(Decoding, Text, "decoding failed: ", "", "", PyDecodeError) \
  X(Formatter, Text, "formatting failed: ", "", "", PyTessaroError) \
  X(UnsupportedOperation, Text, "unsupported operation: ", "", "", PyUnsupportedOperationError) \
  X(Internal, Text, "internal Tessaro error: '", "", "'", PyTessaroError) \
  X(Dtype, Text, "invalid data type: ", "", "", PySampleColCreationError) \
  X(Computation, Text, "error during computation: ", "", "", PyComputationError) \
  X(NoConstraintForKey, Text, "no constraint for key: ", "", "", PyNoConstraintForKeyError) \
  X(DuplicateConstraintName, Text, "duplicate constraint name: ", "", "", PyDuplicateConstraintNameError) \
  X(ModelNotQuadratic, None, "the model is not linear or quadratic", "", "", PyModelNotQuadraticError) \
  X(ModelNotUnconstrained, None, "the model is not unconstrained", "", "", PyModelNotUnconstrainedError) \
  X(ModelSenseNotMinimize, None, "the model's sense is not Minimize", "", "", PyModelSenseNotMinimizeError) \
  X(Vtype, Text, "unexpected Vtype: ", "", "", PyModelVtypeError) \
  X(Translation, Text, "translation error: ", "", "", PyTranslationError) \
  X(IndexOutOfBounds, Text, "index out of bounds: ", "", "", IndexError) \
  X(Evaluation, Text, "error in evaluation: ", "", "", PyEvaluationError) \
  X(SampleIncorrectLength, Text, "sample incorrect length: ", "", "", PySampleIncorrectLengthError) \
  X(SampleUnexpectedVariable, Text, "sample contains unexpected variable: ", "", "", PySampleUnexpectedVariableError) \
  X(SampleIncompatibleVtype, None, "sample contains incompatible variable assignments", "", "", PySampleIncompatibleVtypeError) \
  X(VariableNames, Text, "", "", "", PyVariableNamesError) \
  X(TransformationPass, NameText, "error in Transformation pass '", "': ", "", PyTransformationPassError) \
  X(AnalysisPass, NameText, "error in Analysis pass '", "': ", "", PyAnalysisPassError) \
  X(IfElsePass, Text, "error in IfElse pass: ", "", "", PyIfElsePassError) \
  X(MetaAnalysisPass, NameText, "error in MetaAnalysis pass '", "': ", "", PyMetaAnalysisPassError) \
  X(Compilation, Text, "compilation error: ", "", "", PyCompilationError) \
  X(RandomSampling, Text, "random sampling failed due to: ", "", "", PyRandomSamplingError) \
  X(WithCause, Cause, "", "", "", InnerClass)

enum class ErrorKind : std::uint8_t {
#define TESSARO_ERROR_KIND_ENUMERATOR(kind, ...) kind,
  TESSARO_ERROR_KINDS(TESSARO_ERROR_KIND_ENUMERATOR)
#undef TESSARO_ERROR_KIND_ENUMERATOR
};

#define TESSARO_ERROR_KIND_ONE(...) +1
inline constexpr std::size_t kNumErrorKinds = 0 TESSARO_ERROR_KINDS(TESSARO_ERROR_KIND_ONE);
#undef TESSARO_ERROR_KIND_ONE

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

  // A note on the likely cause, beside the message (which it leaves as it is): the Python layer
  // gives it to the exception it raises (`add_note`). Empty when there is none; a later note goes
  // on a line of its own after the earlier one.
  const std::string& note() const noexcept { return note_; }
  void add_note(std::string_view note);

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
  std::string note_;
  mutable std::string what_;
};

// Conversions of lower-layer failures into their fixed kinds.
TessaroError formatting_failed();
TessaroError variant_not_found();
TessaroError protobuf_decode_failed(std::string message);
// An invalid range handed to the uniform random distribution: empty, or with a non-finite end.
TessaroError uniform_range_invalid(bool non_finite);

// The system's description of `errnum` followed by " (os error {errnum})".
std::string os_error_text(int errnum);

}  // namespace tessaro_error

/*
 * Fixes the exact plain and debug texts of each TessaroError kind, and how errors carry nested
 * causes, notes and Python exceptions through copies. A table drives the main test: make() builds
 * an error with the payload its kind calls for, and the texts are compared whole. The Python side
 * is reached through installed hooks, which are shared by the whole process, so the test that
 * replaces them sets neutral ones at its end. The last test covers Fault, which is kept apart from
 * the standard exceptions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error/debug_quote.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"

namespace {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

// A row's position in the table must equal the numeric value of its kind. A new kind therefore
// needs its row at the same place, not just anywhere.
struct KindCase {
  ErrorKind kind;
  const char* plain;  // built with the payload "t", or the name "n" and the text "t"
  const char* debug;
};

// Every kind in its fixed order, so a kind added or moved out of place fails here.
const std::vector<KindCase> kAllKinds = {
    {ErrorKind::DifferentEnvironments, "different environments encountered", "DifferentEnvironments"},
    {ErrorKind::VariableExists, "variable exists: t", "VariableExists(ErrString(\"t\"))"},
    {ErrorKind::VariableNotExisting, "variable does not exist: t", "VariableNotExisting(ErrString(\"t\"))"},
    {ErrorKind::VariableNameInvalid, "variable name 'n' invalid: t", "VariableNameInvalid(\"n\", ErrString(\"t\"))"},
    {ErrorKind::ConstraintNameInvalid, "constraint name invalid: t", "ConstraintNameInvalid(ErrString(\"t\"))"},
    {ErrorKind::InvalidBounds, "invalid bounds: t", "InvalidBounds(ErrString(\"t\"))"},
    {ErrorKind::InvalidInversion, "invalid inversion: t", "InvalidInversion(ErrString(\"t\"))"},
    {ErrorKind::Compression, "compression failed: t", "Compression(ErrString(\"t\"))"},
    {ErrorKind::Decoding, "decoding failed: t", "Decoding(ErrString(\"t\"))"},
    {ErrorKind::Formatter, "formatting failed: t", "Formatter(ErrString(\"t\"))"},
    {ErrorKind::UnsupportedOperation, "unsupported operation: t", "UnsupportedOperation(ErrString(\"t\"))"},
    {ErrorKind::Internal, "internal Tessaro error: 't'", "Internal(ErrString(\"t\"))"},
    {ErrorKind::Dtype, "invalid data type: t", "Dtype(ErrString(\"t\"))"},
    {ErrorKind::Computation, "error during computation: t", "Computation(ErrString(\"t\"))"},
    {ErrorKind::NoConstraintForKey, "no constraint for key: t", "NoConstraintForKey(ErrString(\"t\"))"},
    {ErrorKind::DuplicateConstraintName, "duplicate constraint name: t", "DuplicateConstraintName(ErrString(\"t\"))"},
    {ErrorKind::ModelNotQuadratic, "the model is not linear or quadratic", "ModelNotQuadratic"},
    {ErrorKind::ModelNotUnconstrained, "the model is not unconstrained", "ModelNotUnconstrained"},
    {ErrorKind::ModelSenseNotMinimize, "the model's sense is not Minimize", "ModelSenseNotMinimize"},
    {ErrorKind::Vtype, "unexpected Vtype: t", "Vtype(ErrString(\"t\"))"},
    {ErrorKind::Translation, "translation error: t", "Translation(ErrString(\"t\"))"},
    {ErrorKind::IndexOutOfBounds, "index out of bounds: t", "IndexOutOfBounds(ErrString(\"t\"))"},
    {ErrorKind::Evaluation, "error in evaluation: t", "Evaluation(ErrString(\"t\"))"},
    {ErrorKind::SampleIncorrectLength, "sample incorrect length: t", "SampleIncorrectLength(ErrString(\"t\"))"},
    {ErrorKind::SampleUnexpectedVariable, "sample contains unexpected variable: t", "SampleUnexpectedVariable(ErrString(\"t\"))"},
    {ErrorKind::SampleIncompatibleVtype, "sample contains incompatible variable assignments", "SampleIncompatibleVtype"},
    {ErrorKind::VariableNames, "t", "VariableNames(ErrString(\"t\"))"},
    {ErrorKind::TransformationPass, "error in Transformation pass 'n': t", "TransformationPass(\"n\", ErrString(\"t\"))"},
    {ErrorKind::AnalysisPass, "error in Analysis pass 'n': t", "AnalysisPass(\"n\", ErrString(\"t\"))"},
    {ErrorKind::IfElsePass, "error in IfElse pass: t", "IfElsePass(ErrString(\"t\"))"},
    {ErrorKind::MetaAnalysisPass, "error in MetaAnalysis pass 'n': t", "MetaAnalysisPass(\"n\", ErrString(\"t\"))"},
    {ErrorKind::Compilation, "compilation error: t", "Compilation(ErrString(\"t\"))"},
    {ErrorKind::RandomSampling, "random sampling failed due to: t", "RandomSampling(ErrString(\"t\"))"},
    {ErrorKind::WithCause, "internal Tessaro error: 't'",
     "WithCause(Internal(ErrString(\"t\")), PyErrW { err: <Python exception> })"},
};

// Asks kind_payload for the shape, since the constructors raise a fault when the arguments do not
// fit the kind. The cause case leaves the switch because it wraps another error instead of taking
// a text.
TessaroError make(ErrorKind kind) {
  switch (tessaro_error::kind_payload(kind)) {
    case tessaro_error::Payload::None: return TessaroError(kind);
    case tessaro_error::Payload::Text: return TessaroError(kind, "t");
    case tessaro_error::Payload::NameText: return TessaroError(kind, "n", "t");
    case tessaro_error::Payload::Cause: break;
  }
  // A non-null pointer makes the debug text mention an exception, where an empty PyErrW renders as
  // None. The rendered text in the table does not depend on the value pointed to.
  int dummy = 0;
  return TessaroError::with_cause(TessaroError(ErrorKind::Internal, "t"), tessaro_error::PyErrW(&dummy));
}

TEST(TessaroError, EveryKindInOrderWithItsTexts) {
  // Compared first and fatally: with a row missing or extra, the comparisons by position below
  // would mislead.
  ASSERT_EQ(kAllKinds.size(), tessaro_error::kNumErrorKinds);
  for (std::size_t i = 0; i < kAllKinds.size(); ++i) {
    const KindCase& c = kAllKinds[i];
    SCOPED_TRACE(tessaro_error::kind_name(c.kind));
    EXPECT_EQ(static_cast<std::size_t>(c.kind), i);
    TessaroError error = make(c.kind);
    EXPECT_EQ(error.plain_text(), c.plain);
    // what() returns a C string, so the characters must be compared, not the pointers.
    EXPECT_STREQ(error.what(), c.plain);
    EXPECT_EQ(error.debug_text(), c.debug);
    // Copies render alike.
    TessaroError copy = error;
    EXPECT_EQ(copy.debug_text(), c.debug);
  }
}

TEST(TessaroError, PayloadTextsAreInsertedVerbatim) {
  // An empty payload keeps the prefix with its trailing space; nothing is trimmed.
  EXPECT_EQ(TessaroError(ErrorKind::VariableExists, "").plain_text(), "variable exists: ");
  EXPECT_EQ(TessaroError(ErrorKind::VariableNames, "a, b").plain_text(), "a, b");
  EXPECT_EQ(TessaroError(ErrorKind::VariableNameInvalid, "1x", "r").plain_text(),
            "variable name '1x' invalid: r");
  EXPECT_EQ(TessaroError(ErrorKind::Internal, "boom").plain_text(), "internal Tessaro error: 'boom'");
  // Quotes and backslashes pass through the plain text unchanged. Escaping belongs to the debug
  // text alone.
  EXPECT_EQ(TessaroError(ErrorKind::Decoding, "a \"q\" \\ b").plain_text(), "decoding failed: a \"q\" \\ b");
}

TEST(TessaroError, NestedCauseRendersTheInnermostError) {
  // The empty braces give a PyErrW without an exception, shown as "err: None".
  TessaroError inner = TessaroError::with_cause(TessaroError(ErrorKind::Internal, "t"), {});
  TessaroError outer = TessaroError::with_cause(inner, {});
  EXPECT_EQ(outer.plain_text(), "internal Tessaro error: 't'");
  EXPECT_EQ(outer.debug_text(),
            "WithCause(WithCause(Internal(ErrString(\"t\")), PyErrW { err: None }), PyErrW { err: None })");
  TessaroError copy = outer;
  // Different addresses show that the copy owns its own inner error, so it does not depend on the
  // lifetime of the original. The next line walks two levels down to show that the whole chain was
  // copied.
  ASSERT_NE(copy.inner(), outer.inner());  // a deep copy of the inner error
  EXPECT_EQ(copy.inner()->inner()->text(), "t");
}

TEST(TessaroError, NotesStandBesideTheTextsAndTravelWithCopies) {
  TessaroError error(ErrorKind::Translation, "Invalid RHS line: RANGES");
  // An empty note is dropped, both as the first one and between two others. The result is
  // "first\nsecond", without a blank line for the empty note in the middle.
  error.add_note("");
  EXPECT_EQ(error.note(), "");
  error.add_note("first");
  error.add_note("");
  error.add_note("second");
  EXPECT_EQ(error.note(), "first\nsecond");
  // Notes appear in neither text, so code that compares messages is not affected by adding one.
  EXPECT_EQ(error.plain_text(), "translation error: Invalid RHS line: RANGES");
  EXPECT_EQ(error.debug_text(), "Translation(ErrString(\"Invalid RHS line: RANGES\"))");
  TessaroError copy = error;
  TessaroError assigned(ErrorKind::Internal, "x");
  // Assignment is checked apart from copy construction, as each has to carry the note over.
  assigned = copy;
  EXPECT_EQ(assigned.note(), "first\nsecond");
  // The note stays on the wrapped error and is read through inner(), even though that error was
  // moved in.
  const TessaroError caused = TessaroError::with_cause(std::move(copy), {});
  EXPECT_EQ(caused.inner()->note(), "first\nsecond");
}

TEST(TessaroError, DebugQuotingEscapesQuotesBackslashesAndControls) {
  // The NUL is appended as a character because a string built from a literal would end at it. The
  // bytes c2 85 are the UTF-8 form of the control character U+0085 and come out escaped as one
  // code point, while the printable é stays as it is.
  const std::string payload = std::string("a\"b\\c\nd\r\te") + '\0' + "\x01\x1b\x7f" + "\xc2\x85" + "é";
  EXPECT_EQ(TessaroError(ErrorKind::AnalysisPass, "p\"", payload).debug_text(),
            "AnalysisPass(\"p\\\"\", ErrString(\"a\\\"b\\\\c\\nd\\r\\te\\0\\u{1}\\u{1b}\\u{7f}\\u{85}é\"))");
  EXPECT_EQ(TessaroError(ErrorKind::AnalysisPass, "p", "m").debug_text(), "AnalysisPass(\"p\", ErrString(\"m\"))");
}

TEST(TessaroError, LowerLayerFailuresBecomeFixedKinds) {
  EXPECT_EQ(tessaro_error::formatting_failed().plain_text(),
            "formatting failed: an error occurred when formatting an argument");
  EXPECT_EQ(tessaro_error::variant_not_found().plain_text(), "decoding failed: Matching variant not found");
  // The flag selects the reason: false reports the bounds in the wrong order, true reports a range
  // that is not finite.
  EXPECT_EQ(tessaro_error::uniform_range_invalid(false).plain_text(),
            "random sampling failed due to: low > high (or equal if exclusive) in uniform distribution");
  EXPECT_EQ(tessaro_error::uniform_range_invalid(true).plain_text(),
            "random sampling failed due to: Non-finite range in uniform distribution");
}

TEST(TessaroError, WrongPayloadForAKindIsAFault) {
  // Checks both directions: a text given to a kind that takes none, and no text given to a kind
  // that needs one. Such a mismatch is a programming error, hence a Fault and not a TessaroError.
  EXPECT_THROW(TessaroError(ErrorKind::ModelNotQuadratic, "x"), tessaro_error::Fault);
  EXPECT_THROW(TessaroError(ErrorKind::Internal), tessaro_error::Fault);
}

// Counts references through the hooks the Python layer would install.
int g_references = 0;

TEST(PyErrW, CopiesShareTheExceptionThroughTheHooks) {
  // The hooks are, in order, the one that adds a reference, the one that drops it and the one that
  // renders the exception for the debug text.
  tessaro_error::install_py_err_hooks({
      [](void*) { ++g_references; },
      [](void*) { --g_references; },
      [](void*) { return std::string("ValueError('v')"); },
  });
  int object = 0;
  // Starts at 1 for the reference that PyErrW takes over without adding its own. The copy raises
  // the count to 2, and the end of the block drops both, giving 0.
  g_references = 1;
  {
    TessaroError error = TessaroError::with_cause(TessaroError(ErrorKind::Internal, "t"),
                                                  tessaro_error::PyErrW(&object));
    TessaroError copy = error;
    EXPECT_EQ(g_references, 2);
    // Copying duplicates the handle, not the exception: both errors point to the same object.
    EXPECT_EQ(copy.exception().get(), &object);
    EXPECT_EQ(copy.debug_text(), "WithCause(Internal(ErrString(\"t\")), PyErrW { err: ValueError('v') })");
  }
  EXPECT_EQ(g_references, 0);
  // Puts back hooks that count nothing and render "<Python exception>", the text the table of
  // kinds expects. Without this, that test would fail if it ran after this one in the same
  // process.
  tessaro_error::install_py_err_hooks({[](void*) {}, [](void*) {}, [](void*) { return std::string("<Python exception>"); }});
}

TEST(Fault, IsReportedOnceAndNotAStandardException) {
  testing::internal::CaptureStderr();
  bool caught_as_fault = false;
  try {
    // The inner handler must let the fault pass. If Fault derived from std::exception, a general
    // handler for standard exceptions would swallow it before the outer one.
    try {
      tessaro_error::raise_fault("the invariant broke");
    } catch (const std::exception&) {
      ADD_FAILURE() << "a fault must not be a std::exception";
    }
  } catch (const tessaro_error::Fault& fault) {
    caught_as_fault = true;
    EXPECT_EQ(fault.message(), "the invariant broke");
  }
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(caught_as_fault);
  // The report names the source file that raised the fault, which here is this test.
  EXPECT_NE(report.find("error_test.cpp:"), std::string::npos) << report;
  EXPECT_NE(report.find("the invariant broke"), std::string::npos) << report;
  // The first and the last occurrence are at the same position, so the message was written exactly
  // once. The check before it rules out the case where both searches find nothing.
  EXPECT_EQ(report.find("the invariant broke"), report.rfind("the invariant broke")) << report;
}

}  // namespace

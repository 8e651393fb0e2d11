// The pass framework's own failures, and their one way out: TessaroError Compilation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaro_error {
class TessaroError;
}

namespace tessaro_transpiler {

// How deep step lists nest: the manager's own list is level 0, the steps of a pipeline or of a
// control-flow branch one level deeper than the list that holds it. A list deeper than this is
// refused, and so is a record nested deeper, so that every record a run leaves reads back.
inline constexpr std::size_t kMaxNestingDepth = 100;

// A failure of the framework. It never leaves the framework as it is: compilation_error turns it
// into the TessaroError that callers see.
class TransformationError {
 public:
  enum class Kind : std::uint8_t {
    MissingAnalysis,          // key
    MismatchedAnalysisType,   // type name, key; the typed fetch reports a missing analysis instead
    UnsatisfiedRequirement,   // pass name, key
    UnregisteredBackward,     // pass identifier
    ArtifactTypeMismatch,     // expected tag, found tag
  };

  static TransformationError missing_analysis(std::string key);
  static TransformationError mismatched_analysis_type(std::string type_name, std::string key);
  static TransformationError unsatisfied_requirement(std::string pass_name, std::string key);
  static TransformationError unregistered_backward(std::string pass_id);
  static TransformationError artifact_type_mismatch(std::string expected, std::string found);

  Kind kind() const noexcept { return kind_; }
  // The payload texts in the order the kind lists them; `second` is empty for one-text kinds.
  const std::string& first() const noexcept { return first_; }
  const std::string& second() const noexcept { return second_; }

  // "missing analysis pass '{}'", "pass '{}' requires '{}' to be satisfied first", ...
  std::string text() const;

 private:
  TransformationError(Kind kind, std::string first, std::string second = {})
      : kind_(kind), first_(std::move(first)), second_(std::move(second)) {}

  Kind kind_;
  std::string first_;
  std::string second_;
};

// A requirement that validation found unmet: "validation failed: {}" around the inner text.
class ValidationError {
 public:
  explicit ValidationError(TransformationError inner) : inner_(std::move(inner)) {}

  const TransformationError& inner() const noexcept { return inner_; }
  std::string text() const;

 private:
  TransformationError inner_;
};

// TessaroError Compilation holding the error's text.
tessaro_error::TessaroError compilation_error(const TransformationError& error);
tessaro_error::TessaroError compilation_error(const ValidationError& error);

// Compilation "nesting limit reached: ...": a step list nests deeper than kMaxNestingDepth.
tessaro_error::TessaroError nesting_limit_reached();

}  // namespace tessaro_transpiler

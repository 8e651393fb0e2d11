/*
 * Builds the framework's failures and turns them into the Compilation errors that callers see.
 * Named factories pair a kind with its payload texts, text() renders them through one template
 * table, and the compilation_error overloads wrap the result. ValidationError only puts a prefix
 * before the text of the error it holds.
 */
#include "transpiler/error.hpp"

#include <string_view>

#include "error/error.hpp"
#include "types/excerpt.hpp"

namespace tessaro_transpiler {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

TransformationError TransformationError::missing_analysis(std::string key) {
  return {Kind::MissingAnalysis, std::move(key)};
}

// Both parameters are strings, so swapping them still compiles; their order fixes which slot of
// the template each one fills.
TransformationError TransformationError::mismatched_analysis_type(std::string type_name, std::string key) {
  return {Kind::MismatchedAnalysisType, std::move(type_name), std::move(key)};
}

TransformationError TransformationError::unsatisfied_requirement(std::string pass_name, std::string key) {
  return {Kind::UnsatisfiedRequirement, std::move(pass_name), std::move(key)};
}

TransformationError TransformationError::unregistered_backward(std::string pass_id) {
  return {Kind::UnregisteredBackward, std::move(pass_id)};
}

TransformationError TransformationError::artifact_type_mismatch(std::string expected, std::string found) {
  return {Kind::ArtifactTypeMismatch, std::move(expected), std::move(found)};
}

std::string TransformationError::text() const {
  // Each template as its pieces around the payload texts.
  struct Template {
    std::string_view before, middle, after;
  };
  // Indexed by the value of Kind, so the rows must keep the enumerators' order:
  // UnsatisfiedRequirement is 2 and takes the third row. A new kind needs its row at the same
  // position, or text() reads the wrong row or past the end.
  static constexpr Template kTemplates[] = {
      {"missing analysis pass '", "", "'"},
      {"mismatched analysis pass type '", "' for key '", "'"},
      {"pass '", "' requires '", "' to be satisfied first"},
      {"unregistered pass for backwards '", "", "'"},
      {"artifact type mismatch: expected '", "', found '", "'"},
  };
  const Template& t = kTemplates[static_cast<std::size_t>(kind_)];
  std::string out;
  out.append(t.before);
  tessaro_types::append_excerpt(out, first_);
  out.append(t.middle);
  tessaro_types::append_excerpt(out, second_);
  out.append(t.after);
  return out;
}

std::string ValidationError::text() const { return "validation failed: " + inner_.text(); }

TessaroError compilation_error(const TransformationError& error) {
  return TessaroError(ErrorKind::Compilation, error.text());
}

TessaroError compilation_error(const ValidationError& error) {
  return TessaroError(ErrorKind::Compilation, error.text());
}

// The message below spells the limit as a literal, so changing the constant stops the build until
// the text is changed too.
static_assert(kMaxNestingDepth == 100, "the nesting-limit text names the limit");

TessaroError nesting_limit_reached() {
  return TessaroError(ErrorKind::Compilation,
                      "nesting limit reached: pipelines and control-flow branches nest more than 100 levels deep");
}

}  // namespace tessaro_transpiler

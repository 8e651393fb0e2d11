// TransformationRecord: what a run of the pass manager did, one PassEntry per executed step.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "transpiler/artifact.hpp"

namespace tessaro_transpiler {

struct PassEntry;

// The entries in execution order; pipelines and control-flow steps hold the record of their own
// steps.
struct TransformationRecord {
  std::vector<PassEntry> entries;

  friend bool operator==(const TransformationRecord&, const TransformationRecord&) = default;
};

// The kinds of entry, in their fixed order.
enum class PassEntryKind : std::uint8_t { Transform, Analysis, MetaAnalysis, Pipeline, ControlFlow, Composite };

struct PassEntry {
  struct Transform {
    std::string pass_id;
    std::string pass_name;
    ErasedArtifact artifact;
    friend bool operator==(const Transform&, const Transform&) = default;
  };
  struct Analysis {
    std::string pass_name;
    friend bool operator==(const Analysis&, const Analysis&) = default;
  };
  struct MetaAnalysis {
    std::string pass_name;
    friend bool operator==(const MetaAnalysis&, const MetaAnalysis&) = default;
  };
  struct Pipeline {
    std::string name;
    TransformationRecord record;
    friend bool operator==(const Pipeline&, const Pipeline&) = default;
  };
  struct ControlFlow {
    std::string pass_name;
    std::string name;  // the branch the pass chose
    TransformationRecord record;
    friend bool operator==(const ControlFlow&, const ControlFlow&) = default;
  };
  struct Composite {
    std::string pass_id;
    std::string pass_name;
    ErasedArtifact artifact;
    friend bool operator==(const Composite&, const Composite&) = default;
  };

  // Alternatives in the order of PassEntryKind.
  std::variant<Transform, Analysis, MetaAnalysis, Pipeline, ControlFlow, Composite> value;

  PassEntryKind kind() const noexcept { return static_cast<PassEntryKind>(value.index()); }

  friend bool operator==(const PassEntry&, const PassEntry&) = default;
};

}  // namespace tessaro_transpiler

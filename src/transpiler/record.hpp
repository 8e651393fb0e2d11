// TransformationRecord: what a run of the pass manager did, one PassEntry per executed step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/solution/solution.hpp"
#include "transpiler/artifact.hpp"

namespace tessaro_transpiler {

struct PassEntry;

// The entries in execution order; pipelines and control-flow steps hold the record of their own
// steps. A record nests at most kMaxNestingDepth levels below the top (a run never nests deeper,
// and reading refuses deeper bytes), which bounds the recursion of the walks below.
struct TransformationRecord {
  std::vector<PassEntry> entries;

  // The first entry, depth-first in record order, one of whose texts equals `query` (exact) or,
  // lower-cased, contains `query` lower-cased: the name, then the identifier of a transformation or
  // composite entry; the name of an analysis or meta-analysis entry; the name of a pipeline entry,
  // then its record; the pass name, then the branch name of a control-flow entry, then its record.
  // A nested match is the nested entry itself. Computation "query must not be empty", or the
  // exact or partial no-match text with the query as given.
  const PassEntry& find(std::string_view query, bool exact) const;

  // Maps a solution of the transformed model back: the objective values become the raw energies,
  // then the entries from the last to the first apply the backward function registered under their
  // pass identifier (transformation and composite entries) or a whole backward of their record
  // (pipeline and control-flow entries); analysis entries are skipped. The solution is moved along,
  // never copied; the first error ends the walk and is thrown. Equal rows are folded once after a
  // run of functions that map rows one to one, and before any other function, instead of after
  // each step that folds (registry::apply_in_walk).
  tessaro_core::solution::Solution backward(tessaro_core::solution::Solution solution) const;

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

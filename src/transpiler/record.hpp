// TransformationRecord: what a run of the pass manager did, one PassEntry per executed step.
#pragma once

#include <array>
#include <cstddef>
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

// The kinds of entry, one row each, in their fixed order (that of an entry's alternatives):
//   X(kind, wire)
// `kind` names the kind and its alternative `PassEntry::kind`; `wire` is the kind's number in the
// byte form's own order of the kinds (PassEntryType, record_message.hpp), where its text is
// "PassEntry::" and the kind's name. Adding a kind is adding its row and its alternative; the
// compiler then names the places that do not handle it yet (the record's walks, the byte form's
// writer and reader, the binding's classes of entries and the module's list of classes).
#define TESSARO_PASS_ENTRY_KINDS(X) \
  X(Transform, 0)                   \
  X(Analysis, 1)                    \
  X(MetaAnalysis, 5)                \
  X(Pipeline, 2)                    \
  X(ControlFlow, 4)                 \
  X(Composite, 3)

enum class PassEntryKind : std::uint8_t {
#define TESSARO_PASS_ENTRY_KIND_ENUMERATOR(kind, ...) kind,
  TESSARO_PASS_ENTRY_KINDS(TESSARO_PASS_ENTRY_KIND_ENUMERATOR)
#undef TESSARO_PASS_ENTRY_KIND_ENUMERATOR
};

struct PassEntryKindRow {
  std::string_view name;
  std::uint8_t wire;
};

inline constexpr std::array kPassEntryKinds{
#define TESSARO_PASS_ENTRY_KIND_ROW(kind, wire) PassEntryKindRow{#kind, wire},
    TESSARO_PASS_ENTRY_KINDS(TESSARO_PASS_ENTRY_KIND_ROW)
#undef TESSARO_PASS_ENTRY_KIND_ROW
};

inline constexpr const PassEntryKindRow& pass_entry_kind(PassEntryKind kind) noexcept {
  return kPassEntryKinds[static_cast<std::size_t>(kind)];
}

// `ListOf<F, void, A, B>` is `F<A, B>`: a list made from the rows above starts each element with
// its comma, after a first element that is dropped.
template <template <class...> class F, class First, class... Elements>
using ListOf = F<Elements...>;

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

#define TESSARO_PASS_ENTRY_ALTERNATIVE(kind, ...) , kind
  ListOf<std::variant, void TESSARO_PASS_ENTRY_KINDS(TESSARO_PASS_ENTRY_ALTERNATIVE)> value;
#undef TESSARO_PASS_ENTRY_ALTERNATIVE

  PassEntryKind kind() const noexcept { return static_cast<PassEntryKind>(value.index()); }

  friend bool operator==(const PassEntry&, const PassEntry&) = default;
};

}  // namespace tessaro_transpiler

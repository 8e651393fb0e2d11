/*
 * Searches a record of executed passes and replays it backwards, both by recursing through the
 * records nested in pipeline and control-flow entries. A search runs forwards, depth-first, and
 * stops at the first match; a replay runs from the last entry to the first, moving one solution
 * through the registered functions. All levels of a replay share one `fold` flag, so a pending
 * folding of equal rows crosses the borders of nested records and is settled at the top.
 */
#include "transpiler/record.hpp"

#include <string>

#include "error/error.hpp"
#include "transpiler/registry.hpp"
#include "types/excerpt.hpp"
#include "types/unicode.hpp"

namespace tessaro_transpiler {

using tessaro_core::solution::Solution;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

namespace {

// Whether `text` matches: equal to the query, or, lower-cased, holding the lower-cased query.
struct Matcher {
  // A view only: the text behind it must outlive the search, and must already be lower-cased when
  // `exact` is false, since just `text` is lowered here.
  std::string_view query;
  bool exact;

  bool operator()(std::string_view text) const {
    if (exact) return text == query;
    return tessaro_types::to_lower(text).find(query) != std::string::npos;
  }
};

const PassEntry* find_in(const TransformationRecord& record, const Matcher& matches) {
  for (const PassEntry& entry : record.entries) {
    const PassEntry* found = std::visit(
        [&](const auto& e) -> const PassEntry* {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, PassEntry::Transform> || std::is_same_v<E, PassEntry::Composite>) {
            return matches(e.pass_name) || matches(e.pass_id) ? &entry : nullptr;
          } else if constexpr (std::is_same_v<E, PassEntry::Analysis> || std::is_same_v<E, PassEntry::MetaAnalysis>) {
            return matches(e.pass_name) ? &entry : nullptr;
          } else if constexpr (std::is_same_v<E, PassEntry::Pipeline>) {
            // The entry's own name wins over its nested record: a pipeline "opt" holding a pass
            // "opt" is itself the match.
            return matches(e.name) ? &entry : find_in(e.record, matches);
          } else {
            return matches(e.pass_name) || matches(e.name) ? &entry : find_in(e.record, matches);
          }
        },
        entry.value);
    if (found != nullptr) return found;
  }
  return nullptr;
}

}  // namespace

const PassEntry& TransformationRecord::find(std::string_view query, bool exact) const {
  if (query.empty()) throw TessaroError(ErrorKind::Computation, "query must not be empty");
  // Kept in a local because the matcher only views it; `query` stays as given for the error text.
  const std::string lowered = exact ? std::string() : tessaro_types::to_lower(query);
  const PassEntry* found = find_in(*this, Matcher{exact ? query : std::string_view(lowered), exact});
  if (found != nullptr) return *found;
  std::string text = exact ? "no exact entry match found for query \n'" : "no partial entry match found for query '";
  tessaro_types::append_excerpt(text, query);
  text.push_back('\'');
  throw TessaroError(ErrorKind::Computation, std::move(text));
}

namespace {

// The backward walk over `record`, with rows still to fold marked in `fold`.
Solution walk_backward(const TransformationRecord& record, Solution solution, bool& fold) {
  // Runs again at the start of each nested record, before its entries are undone.
  solution.move_obj_values_to_raw_energies();
  for (auto entry = record.entries.rbegin(); entry != record.entries.rend(); ++entry) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, PassEntry::Transform> || std::is_same_v<E, PassEntry::Composite>) {
            solution = registry::apply_in_walk(e.pass_id, e.artifact, std::move(solution), fold);
          } else if constexpr (std::is_same_v<E, PassEntry::Pipeline> || std::is_same_v<E, PassEntry::ControlFlow>) {
            solution = walk_backward(e.record, std::move(solution), fold);
          }
        },
        entry->value);
  }
  return solution;
}

}  // namespace

Solution TransformationRecord::backward(Solution solution) const {
  bool fold = false;
  solution = walk_backward(*this, std::move(solution), fold);
  // Still set when no function without a row form ran after the last row function that asked for
  // folding.
  if (fold) solution.aggregate();
  return solution;
}

}  // namespace tessaro_transpiler

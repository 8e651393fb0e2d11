// The routines that turn variable keys into names and value lists for the solution builders, and
// a sample into a dict of Python values or into texts for the views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "core/environment.hpp"
#include "core/solution/solution.hpp"
#include "core/solution/timing.hpp"
#include "core/table_hash.hpp"
#include "core/var_ref.hpp"
#include "python/args/var_key.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/shared.hpp"
#include "python/model/model.hpp"
#include "python/sol/samples.hpp"
#include "types/enums.hpp"

namespace tessaro_python::sol {

using tessaro_types::Vtype;

// Values by variable name, in the order the names were first given.
using ValueLists = tsl::ordered_map<std::string, std::vector<double>, tessaro_core::StringHash, std::equal_to<>>;
using VtypesByName = std::unordered_map<std::string, Vtype, tessaro_core::StringHash, std::equal_to<>>;

// The names of an environment's own listing, taken just before: a handle that does not resolve is
// a fault.
std::vector<std::string> collect_var_names(const std::vector<tessaro_core::VarRef>& vars);

// An empty list per key's name, in key order; a name given twice keeps its first place. The first
// key whose variable was removed stops it with VariableNotExisting (the variable's id).
ValueLists empty_value_lists_by_name(const std::vector<args::VarKey::Payload>& keys);

// The keys' names paired in order with `vtypes` (the shorter list decides how many); a later name
// replaces the type of an earlier one. Errors as `empty_value_lists_by_name`.
VtypesByName vtypes_by_name(const std::vector<args::VarKey::Payload>& keys, const std::vector<Vtype>& vtypes);

// ValueError with `text`.
[[noreturn]] void value_error(const std::string& text);

// What `distribute` reports in the builder's own way.
class DistributeRules {
 public:
  // Throws the error of a sample of `entries` entries where the first sample has `expected`.
  [[noreturn]] virtual void wrong_length(std::size_t expected, std::size_t entries) const = 0;
  // Called before `distribute` throws at entry `entry` (a place in `entry_keys`) of sample
  // `sample`, the entries before it taken: their keys' lists by `list_of_key`. May throw instead.
  virtual void before_error(const SampleTable& samples, std::size_t sample, std::size_t entry,
                            const std::vector<std::size_t>& list_of_key) const {
    (void)samples, (void)sample, (void)entry, (void)list_of_key;
  }

 protected:
  ~DistributeRules() = default;
};

// Appends every value of `samples` to the list of its key's name, sample by sample. Errors, at the
// first entry that has one: a sample of another entry count than the first (`wrong_length`), a
// key whose variable was removed (VariableNotExisting with its id), a name without a list
// (VariableNotExisting with the name), a name met twice in one sample (SampleUnexpectedVariable).
void distribute(SampleTable& samples, ValueLists& lists, const DistributeRules& rules);

// The front part of the builders that take `env`, `model`, `sense` and `timing`: the environment
// (the model's, else `env`, else the active one) and an empty solution of the sense (the given one,
// else the model's, else Minimize) holding the timing. ValueError for `env` or `sense` beside
// `model`; PyNoActiveEnvironmentFoundError without any environment.
struct BuildStart {
  tessaro_core::ArcEnv env;
  tessaro_core::solution::Solution solution;
};
BuildStart begin_build(std::optional<tessaro_core::ArcEnv> env, const std::optional<model::ModelContent>& model,
                       std::optional<tessaro_types::Sense> sense,
                       std::optional<tessaro_core::solution::Timing> timing);

// A complete copy of each solution, in order, each taken under its own read lock while no other
// is held; a solution listed twice is copied twice.
std::vector<tessaro_core::solution::Solution> clone_solutions(
    const std::vector<frame::Shared<tessaro_core::solution::Solution>>& cells);

// ---- samples and sample texts (but for `sample_text`, under the read lock the caller holds) ----

// A new Python int (Binary, Spin, Integer) or float (Real) of a typed value; null with the error
// set. The collector does not track either, so making one runs no Python code.
PyObject* assignment_object(const tessaro_core::solution::Assignment& value);

// Each column's name and a new Python int (Binary, Spin, Integer) or float (Real) of its value at
// the view's row, in column order; IndexOutOfBounds "{row}, is {length}" for a column that ends
// before. Makes no object that the collector tracks, so no Python code runs.
std::vector<std::pair<std::string, frame::PyRef>> sample_dict_entries(const tessaro_core::solution::SampleView& view);

// str() of a sample view: the library's text of the sample at `row`, read under the read lock.
std::string sample_text(const frame::Shared<tessaro_core::solution::Solution>& cell, std::uint64_t row);

// "  {sample}: {count}": the sample's text (as str() of its view) and its count.
std::string sample_count_line(const tessaro_core::solution::SampleView& view, std::uint64_t count);

// The lines of the samples paired with the counts, from the first, as many as the shorter of the
// two lists, joined by `separator`.
std::string join_sample_views(const tessaro_core::solution::Solution& solution, std::string_view separator);

}  // namespace tessaro_python::sol

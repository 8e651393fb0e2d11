// `PySolution(samples, counts, raw_energies, obj_values, feasible, constraints, variables_bounds,
// timing, sense, env, vtypes, tol)`: every argument must be passed; all but `samples` may be None.
//
// The body builds the solution as a local value, in this order, and the first failure raises:
// empty samples give an empty solution (nothing else is looked at); the lengths of `vtypes`,
// `counts`, `raw_energies` and `obj_values`; the variables (of `env`, else of the active
// environment, else the first sample's keys); the values, sample by sample, into one list per
// variable; the types; the columns; `feasible`, `constraints`, `variables_bounds`; then equal
// samples are folded together.
//
// The rows stay consistent. A sample naming one variable twice (by name and by variable) is
// refused at the second mention; a variable that no sample names gets no column, while one named
// by some samples only is refused; flags or constraint results of another length than the
// columns are refused by the solution itself when they are stored, after every other check and
// before the samples fold.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "core/environment.hpp"
#include "core/string_hash.hpp"
#include "error/error.hpp"
#include "python/args/boolean.hpp"
#include "python/args/elementary.hpp"
#include "python/args/env.hpp"
#include "python/args/model.hpp"
#include "python/args/sol.hpp"
#include "python/environment/active.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"
#include "python/sol/samples.hpp"
#include "python/sol/sol.hpp"
#include "python/sol/utils.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::sol {
namespace {

using tessaro_core::ArcEnv;
using tessaro_core::solution::Timing;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Sense;

using ConstraintFlags = std::vector<std::vector<std::pair<std::string, bool>>>;
using BoundFlags = std::vector<std::pair<std::string, std::vector<bool>>>;

constexpr const char* kVtypeCount = "The number of variables does not match the number of variable types.";

template <class List>
void check_count(const std::optional<List>& list, std::size_t n, const char* text) {
  if (list && list->size() != n) value_error(text);
}

// Samples of different lengths are refused before anything else of them.
struct ConstructorRules : DistributeRules {
  void wrong_length(std::size_t, std::size_t) const override { value_error("samples have different lengths."); }
};

// The variables: those of the environment, in its order, or else the first sample's keys.
std::vector<args::VarKey::Payload> choose_variables(const std::optional<ArcEnv>& source, const SampleTable& samples) {
  std::vector<args::VarKey::Payload> variables;
  if (source) {
    for (std::string& name : collect_var_names(source->vars())) {
      variables.emplace_back(std::in_place_index<args::VarKey::kName>, std::move(name));
    }
  } else {
    variables.reserve(samples.num_entries(0));
    const auto [first, last] = samples.samples[0];
    for (std::size_t e = first; e < last; ++e) variables.push_back(samples.keys[samples.entry_keys[e]].key);
  }
  return variables;
}

// The type of every variable, in list order: paired with `vtypes`, or read from the environment.
std::vector<Vtype> decide_types(const ValueLists& lists, const std::vector<args::VarKey::Payload>& variables,
                                const std::optional<std::vector<Vtype>>& vtypes, const std::optional<ArcEnv>& source) {
  std::vector<Vtype> types;
  types.reserve(lists.size());
  if (vtypes) {
    if (vtypes->size() != variables.size()) value_error(kVtypeCount);
    const VtypesByName by_name = vtypes_by_name(variables, *vtypes);
    for (const auto& [name, values] : lists) types.push_back(by_name.find(name)->second);
  } else {
    if (!source) {
      throw errors::PythonException(errors::ExceptionClass::PyNoActiveEnvironmentFoundError,
                                    "no active environment found.");
    }
    // A variable without values gets no column, whatever its type.
    for (const auto& [name, values] : lists) types.push_back(values.empty() ? Vtype::Real : source->vtype_of(name));
  }
  return types;
}

// One column per variable that has values; InvertedBinary values are dropped.
void add_columns(Solution& solution, ValueLists& lists, const std::vector<Vtype>& types, std::size_t n,
                 std::optional<double> tol) {
  std::size_t i = 0;
  for (auto it = lists.begin(); it != lists.end(); ++it) {
    const Vtype vtype = types[i++];
    std::vector<double>& values = it.value();
    if (vtype == Vtype::InvertedBinary || values.empty()) continue;
    Solution::check_length("column '" + it->first + "'", values.size(), n);
    solution.add_col(it->first, vtype, std::move(values), tol);
  }
}

// The results of each constraint named in the samples' dicts, in order of first mention.
Solution::Results constraint_results(ConstraintFlags constraints, std::size_t n) {
  if (constraints.size() != n) value_error("constraints length does not match number of samples.");
  Solution::Results results;
  for (auto& sample : constraints) {
    for (auto& [name, flag] : sample) results[std::move(name)].push_back(flag);
  }
  return results;
}

void check_bound_results(const BoundFlags& bounds, std::size_t n) {
  std::size_t i = 0;
  for (const auto& [name, flags] : bounds) {
    if (flags.size() != n) {
      value_error("variables_bounds at index '" + std::to_string(i) + "' length does not match number of samples.");
    }
    ++i;
  }
}

// The flags and results, stored together right before the samples fold: the solution refuses
// a list that does not hold one entry per row of its columns.
void store_results(Solution& solution, std::optional<std::vector<bool>> feasible, Solution::Results constraints,
                   std::optional<BoundFlags> bounds) {
  if (feasible) solution.set_feasible(std::move(feasible));
  for (auto it = constraints.begin(); it != constraints.end(); ++it) {
    solution.set_constraint_result(it->first, std::move(it.value()));
  }
  if (bounds) {
    for (auto& [name, flags] : *bounds) solution.set_variable_bound_result(name, std::move(flags));
  }
}

SolutionCell make_solution(SampleTable samples, std::optional<std::vector<std::uint64_t>> counts,
                           std::optional<std::vector<double>> raw_energies, std::optional<std::vector<double>> obj_values,
                           std::optional<std::vector<bool>> feasible, std::optional<ConstraintFlags> constraints,
                           std::optional<BoundFlags> variables_bounds, std::optional<Timing> timing,
                           std::optional<Sense> sense, std::optional<ArcEnv> env,
                           std::optional<std::vector<Vtype>> vtypes, std::optional<double> tol) {
  Solution solution(sense.value_or(Sense::Minimize));
  if (timing) solution.set_timing(std::move(*timing));
  const std::size_t n = samples.num_samples();
  if (n == 0) return SolutionCell(std::move(solution));

  check_count(vtypes, samples.num_entries(0), kVtypeCount);
  check_count(counts, n, "counts length does not match number of samples.");
  check_count(raw_energies, n, "energies length does not match number of samples.");
  check_count(obj_values, n, "obj_values length does not match number of samples.");
  solution.set_counts(counts ? std::move(*counts) : std::vector<std::uint64_t>(n, 1));
  solution.set_raw_energies(std::move(raw_energies));
  solution.set_obj_values(std::move(obj_values));

  const std::optional<ArcEnv> source = env ? std::move(env) : environment::find_active_environment();
  const std::vector<args::VarKey::Payload> variables = choose_variables(source, samples);
  ValueLists lists = empty_value_lists_by_name(variables);
  distribute(samples, lists, ConstructorRules{});
  const std::vector<Vtype> types = decide_types(lists, variables, vtypes, source);
  add_columns(solution, lists, types, n, tol);

  Solution::Results results;
  if (constraints) results = constraint_results(std::move(*constraints), n);
  if (variables_bounds) check_bound_results(*variables_bounds, n);
  store_results(solution, std::move(feasible), std::move(results), std::move(variables_bounds));
  solution.aggregate();
  return SolutionCell(std::move(solution));
}

// ---- from dicts ----------------------------------------------------------------------------------

using tessaro_core::solution::Column;
using tessaro_core::solution::ColumnKind;

// A dict of another entry count than the first is refused; before any error at an entry, the
// values of the entries before it are converted in entry order, so that an earlier value refused
// is reported first.
class DictRules final : public DistributeRules {
 public:
  DictRules(const std::vector<ColumnKind>& kinds, std::optional<double> tol) noexcept : kinds_(&kinds), tol_(tol) {}

  void wrong_length(std::size_t expected, std::size_t entries) const override {
    throw TessaroError(ErrorKind::SampleIncorrectLength,
                       "expected " + std::to_string(expected) + ", is " + std::to_string(entries));
  }

  void before_error(const SampleTable& samples, std::size_t sample, std::size_t entry,
                    const std::vector<std::size_t>& list_of_key) const override {
    std::vector<std::size_t> next(samples.keys.size(), 0);
    for (std::size_t s = 0; s <= sample; ++s) {
      const auto [first, last] = samples.samples[s];
      for (std::size_t e = first; e < last; ++e) {
        if (s == sample && e == entry) return;
        const std::uint32_t key = samples.entry_keys[e];
        Column::tolerant_value((*kinds_)[list_of_key[key]], samples.keys[key].values[next[key]++], tol_);
      }
    }
  }

 private:
  const std::vector<ColumnKind>* kinds_;
  std::optional<double> tol_;
};

using NameSet = std::unordered_set<std::string, tessaro_core::StringHash, std::equal_to<>>;

// The rest of `from_dict` and `from_dicts` once the counts and energies are set: a column for each
// variable of the environment that the first dict names, in the environment's order (none for an
// inverted binary); the values; the folding of equal samples; the evaluation against the model.
// A variable that does not exist counts as an unexpected one.
SolutionCell finish_from_dicts(BuildStart start, SampleTable data, const std::optional<model::ModelContent>& model,
                               std::optional<double> tol) {
  Solution& solution = start.solution;
  try {
    NameSet named;
    const auto [first, last] = data.samples[0];
    for (std::size_t e = first; e < last; ++e) named.insert(args::key_name(data.keys[data.entry_keys[e]].key));
    ValueLists lists;
    std::vector<ColumnKind> kinds;
    {
      const auto env = start.env.read();
      for (const auto& [id, variable] : env->vars()) {
        const std::string& name = variable.name.str();
        if (!named.contains(name)) continue;
        if (variable.vtype == Vtype::InvertedBinary) {
          throw TessaroError(ErrorKind::SampleUnexpectedVariable,
                             "cannot set values for inverted binary variables directly. Value is determined based "
                             "on it's counterpart '" + name + "'");
        }
        if (lists.try_emplace(name).second) kinds.push_back(tessaro_core::solution::column_kind(variable.vtype));
      }
    }
    distribute(data, lists, DictRules(kinds, tol));
    std::vector<Column> columns;
    columns.reserve(lists.size());
    std::size_t i = 0;
    for (auto it = lists.begin(); it != lists.end(); ++it) {
      columns.push_back(Column::tolerant(kinds[i++], std::move(it.value()), tol));
    }
    i = 0;
    for (const auto& [name, values] : lists) solution.store(name, std::move(columns[i++]));
    solution.aggregate();
    if (model) return SolutionCell(model->cell.read()->evaluate_solution(solution));
  } catch (const TessaroError& error) {
    if (error.kind() == ErrorKind::VariableNotExisting) {
      throw TessaroError(ErrorKind::SampleUnexpectedVariable, error.text());
    }
    throw;
  }
  return SolutionCell(std::move(solution));
}

SolutionCell from_dict(SampleTable data, std::optional<ArcEnv> env, std::optional<model::ModelContent> model,
                       std::optional<Timing> timing, std::optional<std::uint64_t> counts, std::optional<Sense> sense,
                       std::optional<double> energy, std::optional<double> tol) {
  BuildStart start = begin_build(std::move(env), model, sense, std::move(timing));
  start.solution.set_counts({counts.value_or(1)});
  if (energy) start.solution.set_raw_energies(std::vector<double>{*energy});
  return finish_from_dicts(std::move(start), std::move(data), model, tol);
}

// An empty `data` gives the empty solution before anything else is looked at. The counts and
// energies are not compared with the dicts here: a list of another length is refused when the
// first column is stored, after every value.
SolutionCell from_dicts(SampleTable data, std::optional<ArcEnv> env, std::optional<model::ModelContent> model,
                        std::optional<Timing> timing, std::optional<std::vector<std::uint64_t>> counts,
                        std::optional<Sense> sense, std::optional<std::vector<double>> energies,
                        std::optional<double> tol) {
  BuildStart start = begin_build(std::move(env), model, sense, std::move(timing));
  const std::size_t n = data.num_samples();
  if (n == 0) return SolutionCell(std::move(start.solution));
  start.solution.set_counts(counts ? std::move(*counts) : std::vector<std::uint64_t>(n, 1));
  start.solution.set_raw_energies(std::move(energies));
  return finish_from_dicts(std::move(start), std::move(data), model, tol);
}

using frame::OrNone;

const frame::Block<
    PySolution,
    frame::Method<"from_dict(data, env, model, timing, counts, sense, energy, tol)", &from_dict, SampleArg,
                  OrNone<args::PyEnvArg>, OrNone<args::PyModelArg>, OrNone<args::TimingArg>, OrNone<args::U64>,
                  OrNone<args::Instance<types::PySense>>, OrNone<args::F64>, OrNone<args::F64>>,
    frame::Method<"from_dicts(data, env, model, timing, counts, sense, energies, tol)", &from_dicts, SamplesArg,
                  OrNone<args::PyEnvArg>, OrNone<args::PyModelArg>, OrNone<args::TimingArg>,
                  OrNone<args::Seq<args::U64>>, OrNone<args::Instance<types::PySense>>, OrNone<args::Seq<args::F64>>,
                  OrNone<args::F64>>,
    frame::Constructor<&make_solution, SamplesArg, OrNone<args::Seq<args::U64>>, OrNone<args::Seq<args::F64>>,
                       OrNone<args::Seq<args::F64>>, OrNone<args::Seq<args::BoolScalar>>,
                       OrNone<args::Seq<args::Dict<args::Str, args::BoolScalar>>>,
                       OrNone<args::Dict<args::Str, args::Seq<args::BoolScalar>>>, OrNone<args::TimingArg>,
                       OrNone<args::Instance<types::PySense>>, OrNone<args::PyEnvArg>,
                       OrNone<args::Seq<args::Instance<types::PyVtype>>>, OrNone<args::F64>>>
    creation_block;

}  // namespace
}  // namespace tessaro_python::sol

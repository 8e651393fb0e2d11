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
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "core/environment.hpp"
#include "core/seen_ids.hpp"
#include "core/table_hash.hpp"
#include "error/error.hpp"
#include "python/args/boolean.hpp"
#include "python/args/elementary.hpp"
#include "python/args/env.hpp"
#include "python/args/model.hpp"
#include "python/args/sol.hpp"
#include "python/classes.hpp"
#include "python/environment/active.hpp"
#include "python/numpy/numpy.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/bind.hpp"
#include "python/sol/samples.hpp"
#include "python/sol/sol.hpp"
#include "python/sol/utils.hpp"
#include "python/types/enums.hpp"
#include "types/excerpt.hpp"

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
    Solution::check_length(Solution::label("column", it->first), values.size(), n);
    solution.add_col(it->first, vtype, std::move(values), tol);
  }
}

// The results of each constraint named in the samples' dicts, in order of first mention.
Solution::Results constraint_results(ConstraintFlags constraints, std::size_t n) {
  if (constraints.size() != n) value_error("constraints length does not match number of samples.");
  tsl::ordered_map<std::string, std::vector<bool>, tessaro_core::StringHash, std::equal_to<>> lists;
  for (auto& sample : constraints) {
    for (auto& [name, flag] : sample) lists[std::move(name)].push_back(flag);
  }
  Solution::Results results;
  for (const auto& [name, flags] : lists) results.append(name, flags);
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
  solution.set_constraint_results(std::move(constraints));
  if (bounds) {
    // A dict's keys: distinct names.
    Solution::Results results;
    for (auto& [name, flags] : *bounds) results.append(std::move(name), flags);
    solution.set_variable_bound_results(std::move(results));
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
        Column::tolerant_value((*kinds_)[list_of_key[key]], samples.keys[key].values[next[key]++], tol_,
                               args::key_name(samples.keys[key].key), s);
      }
    }
  }

 private:
  const std::vector<ColumnKind>* kinds_;
  std::optional<double> tol_;
};

// Names read where they lie.
using NameSet = std::unordered_set<std::string_view, tessaro_core::StringHash, std::equal_to<>>;

// The builders' errors of a variable that does not exist: a library VariableNotExisting out of
// `build` is raised as SampleUnexpectedVariable with its text and its note.
template <class Build>
SolutionCell unexpected_if_missing(Build&& build) {
  try {
    return build();
  } catch (const TessaroError& error) {
    if (error.kind() == ErrorKind::VariableNotExisting) {
      TessaroError unexpected(ErrorKind::SampleUnexpectedVariable, error.text());
      unexpected.add_note(error.note());
      throw unexpected;
    }
    throw;
  }
}

// The refusal of values given for an inverted binary variable.
TessaroError inverted_binary_named(std::string_view name) {
  return TessaroError(ErrorKind::SampleUnexpectedVariable,
                      "cannot set values for inverted binary variables directly. Value is determined based on it's "
                      "counterpart '" + tessaro_types::excerpt(name) + "'");
}

// The end of the builders: equal samples folded (by the rows' hashes when they are known), then the
// evaluation against the model, if any.
SolutionCell fold_and_evaluate(Solution& solution, const std::optional<model::ModelContent>& model,
                               std::span<const std::uint64_t> row_hashes = {}) {
  if (row_hashes.empty()) {
    solution.aggregate();
  } else {
    solution.aggregate(row_hashes);
  }
  if (model) return SolutionCell(model->cell.read()->evaluate_solution(solution));
  return SolutionCell(std::move(solution));
}

// The rest of `from_dict` and `from_dicts` once the counts and energies are set: a column for each
// variable of the environment that the first dict names, in the environment's order (none for an
// inverted binary); the values; the folding of equal samples; the evaluation against the model.
// A variable that does not exist counts as an unexpected one.
SolutionCell finish_from_dicts(BuildStart start, SampleTable data, const std::optional<model::ModelContent>& model,
                               std::optional<double> tol) {
  Solution& solution = start.solution;
  return unexpected_if_missing([&] {
    // The first dict's names: a text read where its key holds it, a variable's name kept in `read`.
    NameSet named;
    std::deque<std::string> read;
    const auto [first, last] = data.samples[0];
    for (std::size_t e = first; e < last; ++e) {
      const args::VarKey::Payload& key = data.keys[data.entry_keys[e]].key;
      const std::string* text = std::get_if<args::VarKey::kName>(&key);
      named.insert(text != nullptr ? std::string_view(*text) : std::string_view(read.emplace_back(args::key_name(key))));
    }
    ValueLists lists;
    std::vector<ColumnKind> kinds;
    {
      const auto env = start.env.read();
      for (const auto& [id, variable] : env->vars()) {
        const std::string& name = variable.name.str();
        if (!named.contains(name)) continue;
        if (variable.vtype == Vtype::InvertedBinary) throw inverted_binary_named(name);
        if (lists.try_emplace(name).second) kinds.push_back(tessaro_core::solution::column_kind(variable.vtype));
      }
    }
    distribute(data, lists, DictRules(kinds, tol));
    std::vector<Column> columns;
    columns.reserve(lists.size());
    std::size_t i = 0;
    for (auto it = lists.begin(); it != lists.end(); ++it) {
      columns.push_back(Column::tolerant(kinds[i++], std::move(it.value()), tol, it.key()));
    }
    Solution::Columns stored;
    stored.reserve(lists.size());
    i = 0;
    for (const auto& [name, values] : lists) stored.append_new(name, std::move(columns[i++]));
    solution.put_columns(std::move(stored));
    return fold_and_evaluate(solution, model);
  });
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

// ---- from arrays, bit-string counts, random draws and other solutions ---------------------------

// The listed variables of `env`: each name's id and type, in list order, or nothing for a name that
// is not a variable there (or VariableNotExisting with the name, when `missing_fails`); a name
// listed twice is refused at its second mention with SampleUnexpectedVariable, so that no column
// gets two values per sample. The names are matched with the variables by position where they
// follow the environment's order, so that names listed in that order are never hashed.
struct Listed {
  std::vector<std::optional<tessaro_core::VarId>> ids;
  std::vector<std::optional<Vtype>> types;
  bool in_order = true;  // every name a variable, listed in the environment's order
};

template <class Name>
Listed listed_variables(const ArcEnv& env, std::span<const Name> names, bool missing_fails) {
  Listed listed;
  listed.ids.reserve(names.size());
  listed.types.reserve(names.size());
  const auto read = env.read();
  tessaro_core::Environment::NameCursor cursor(*read, tessaro_core::NameMatch::Position);
  // Equal names have one id; the names of no variable are told apart by their texts. The bitmap
  // covers the ids as many names can reach at most; a few more go to its set.
  tessaro_core::SeenIds seen(std::min<std::uint64_t>(read->next_id(), 64 * std::uint64_t{names.size()} + 64));
  NameSet unknown;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto* record = cursor.find_record(names[k]);
    const bool again = record != nullptr ? !seen.first(record->first) : !unknown.insert(names[k]).second;
    if (again) throw TessaroError(ErrorKind::SampleUnexpectedVariable, tessaro_types::excerpt(names[k]));
    if (record == nullptr) {
      if (missing_fails) throw TessaroError(ErrorKind::VariableNotExisting, tessaro_types::excerpt(names[k]));
      listed.ids.emplace_back();
      listed.types.emplace_back();
      listed.in_order = false;
    } else {
      listed.in_order = listed.in_order && (listed.ids.empty() || *listed.ids.back() < record->first);
      listed.ids.emplace_back(record->first);
      listed.types.emplace_back(record->second.vtype);
    }
  }
  return listed;
}

// The positions of the listed names (distinct variables) in the environment's order, that of
// their ids.
std::vector<std::size_t> environment_order(const Listed& listed) {
  std::vector<std::size_t> order(listed.ids.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  if (!listed.in_order) {
    const auto& ids = listed.ids;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return *ids[a] < *ids[b]; });
  }
  return order;
}

// The listed names, each read where it lies and copied once, into the solution: a str's text in
// the str, a variable's name or an environment's in a string of `owned`, moved from there.
class ListedNames {
 public:
  // The keys' names, in their order (a removed variable's error at its key).
  explicit ListedNames(const std::vector<args::VarKeyViews::Key>& keys) {
    views_.reserve(keys.size());
    owner_.reserve(keys.size());
    for (const args::VarKeyViews::Key& key : keys) {
      if (const auto* text = std::get_if<std::string_view>(&key)) {
        views_.push_back(*text);
        owner_.push_back(nullptr);
      } else {
        hold(std::get<tessaro_core::VarRef>(key).name());
      }
    }
  }
  // The names of the environment's variables in its order, inverted binaries left out (their
  // values follow from their partners).
  explicit ListedNames(const ArcEnv& env) {
    const auto read = env.read();
    views_.reserve(read->num_variables());
    owner_.reserve(read->num_variables());
    for (const auto& [id, variable] : read->vars()) {
      if (variable.vtype != Vtype::InvertedBinary) hold(variable.name.str());
    }
  }

  std::span<const std::string_view> views() const noexcept { return views_; }
  // Puts `column` last in `columns` under the k-th name, which none of them has: copied from where
  // it lies, or moved from the string that holds it (its view is not read afterwards).
  void put(std::size_t k, Solution::Columns& columns, Column&& column) {
    if (owner_[k] != nullptr) {
      columns.append_new(std::move(*owner_[k]), std::move(column));
    } else {
      columns.append_new(views_[k], std::move(column));
    }
  }

 private:
  void hold(std::string name) {
    std::string& held = owned_.emplace_back(std::move(name));
    views_.push_back(held);
    owner_.push_back(&held);
  }

  std::vector<std::string_view> views_;
  std::deque<std::string> owned_;  // never moves its strings while it grows
  std::vector<std::string*> owner_;
};

// Matrix column k holds the values of the k-th listed variable. The columns are made for the
// listed variables only, in the environment's order. Names are checked before any value: a removed
// variable, a name given twice, an inverted binary; then, in matrix-column order, a name that is no
// variable and the values of each column; then a listed variable beyond the matrix's columns, which
// has no values; then the counts and energies against the rows. The matrix is looked at once every
// argument is converted; no Python code runs from then on.
SolutionCell from_arrays(const numpy::HeldArray<double, 2>& matrix,
                         const std::optional<args::VarKeyViews::Payload>& variables, std::optional<ArcEnv> env,
                         std::optional<model::ModelContent> model, std::optional<Timing> timing,
                         std::optional<std::vector<std::uint64_t>> counts, std::optional<Sense> sense,
                         std::optional<std::vector<double>> energies, std::optional<double> tol) {
  const numpy::ArrayView<double, 2> data = matrix.view();
  BuildStart start = begin_build(std::move(env), model, sense, std::move(timing));
  Solution& solution = start.solution;
  const std::size_t rows = data.shape(0);
  solution.set_counts(counts ? std::move(*counts) : std::vector<std::uint64_t>(rows, 1));
  solution.set_raw_energies(std::move(energies));
  return unexpected_if_missing([&] {
    ListedNames listed_names = variables ? ListedNames(variables->keys) : ListedNames(start.env);
    const std::span<const std::string_view> names = listed_names.views();
    const Listed listed = listed_variables(start.env, names, false);
    const std::vector<std::optional<Vtype>>& types = listed.types;
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (types[k] == Vtype::InvertedBinary) throw inverted_binary_named(names[k]);
    }
    // Up to the first name that is no variable, whose error ends the call after those columns.
    std::size_t read = std::min(data.shape(1), names.size());
    for (std::size_t k = 0; k < read; ++k) {
      if (!types[k]) read = k;
    }
    std::vector<ColumnKind> kinds;
    kinds.reserve(read);
    for (std::size_t k = 0; k < read; ++k) kinds.push_back(tessaro_core::solution::column_kind(*types[k]));
    const tessaro_core::solution::StridedMatrix strided{data.data(), rows, data.shape(1), data.stride(0),
                                                       data.stride(1)};
    tessaro_core::solution::MatrixColumns built = Column::tolerant(strided, kinds, tol, names);
    std::vector<Column>& columns = built.columns;
    for (std::size_t k = read; k < names.size(); ++k) {
      if (!types[k]) throw TessaroError(ErrorKind::SampleUnexpectedVariable, tessaro_types::excerpt(names[k]));
      columns.emplace_back(tessaro_core::solution::column_kind(*types[k]));
      Solution::check_length(Solution::label("column", names[k]), columns.back().size(), rows);
    }
    // Each name goes into the columns, hashed there once.
    Solution::Columns stored;
    stored.reserve(names.size());
    const auto store = [&](std::size_t k) { listed_names.put(k, stored, std::move(columns[k])); };
    if (listed.in_order) {
      for (std::size_t k = 0; k < names.size(); ++k) store(k);
    } else {
      for (const std::size_t k : environment_order(listed)) store(k);
    }
    solution.put_columns(std::move(stored));
    return fold_and_evaluate(solution, model, built.row_hashes);
  });
}

// Each entry of `data` is one sample: its key's characters set the variables of the variable order
// (`var_order`, else every variable of the environment), first to first from the left ("LTR") or
// from the right ("RTL"), and its value is the sample's count. The columns are in the environment's
// order.
SolutionCell from_counts(std::vector<std::pair<std::string, std::uint64_t>> data, std::optional<ArcEnv> env,
                         std::optional<model::ModelContent> model, std::optional<Timing> timing,
                         std::optional<Sense> sense, std::string bit_order, std::optional<std::vector<double>> energies,
                         std::optional<std::vector<std::string>> var_order) {
  BuildStart start = begin_build(std::move(env), model, sense, std::move(timing));
  Solution& solution = start.solution;
  solution.set_raw_energies(std::move(energies));
  return unexpected_if_missing([&] {
    const std::vector<std::string> names = var_order ? std::move(*var_order) : collect_var_names(start.env.vars());
    const Listed listed = listed_variables(start.env, std::span(names), true);
    const std::vector<std::optional<Vtype>>& types = listed.types;
    const std::vector<std::size_t> order = environment_order(listed);
    for (const std::size_t k : order) {
      if (types[k] != Vtype::Binary && types[k] != Vtype::Spin) {
        throw TessaroError(ErrorKind::Translation, "solution contains reference to non-binary or non-spin variables.");
      }
    }
    if (bit_order != "LTR" && bit_order != "RTL") {
      throw TessaroError(ErrorKind::Translation, "`bit_order` must be 'RTL' or 'LTR'.");
    }
    const bool from_right = bit_order == "RTL";
    const std::size_t m = names.size();
    // The value of "0" and of "1" for each position of the variable order.
    std::vector<std::array<double, 2>> bit_values(m);
    for (std::size_t k = 0; k < m; ++k) {
      bit_values[k] = types[k] == Vtype::Spin ? std::array<double, 2>{1.0, -1.0} : std::array<double, 2>{0.0, 1.0};
    }
    std::vector<std::vector<double>> values(m);
    for (std::vector<double>& list : values) list.reserve(data.size());
    std::vector<std::uint64_t> counts;
    counts.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
      const std::string& bits = data[i].first;
      if (bits.size() != m) {
        throw TessaroError(ErrorKind::SampleIncorrectLength,
                           "sample at index '" + std::to_string(i) + "' has an unexpected length");
      }
      for (std::size_t k = 0; k < m; ++k) {
        const char c = bits[from_right ? m - 1 - k : k];
        if (c != '0' && c != '1') throw TessaroError(ErrorKind::Translation, "unexpected char in bitstring.");
        values[k].push_back(bit_values[k][c == '1']);
      }
      counts.push_back(data[i].second);
    }
    solution.set_counts(std::move(counts));
    for (const std::size_t k : order) {
      solution.store(names[k], Column(tessaro_core::solution::column_kind(*types[k]), std::move(values[k])));
    }
    return fold_and_evaluate(solution, model);
  });
}

// `n_samples` uniform draws for every variable of the model's environment (evaluated against the
// model), of `env`, or of the active environment.
SolutionCell from_random(std::uint64_t n_samples, std::optional<std::uint64_t> seed, std::optional<ArcEnv> env,
                         std::optional<model::ModelContent> model, std::optional<Sense> sense) {
  BuildStart start = begin_build(std::move(env), model, sense, std::nullopt);
  // A number of samples beyond any list's length is MemoryError, as one that cannot be allocated.
  if (n_samples > std::vector<std::uint64_t>().max_size()) throw std::bad_alloc();
  return unexpected_if_missing([&] {
    if (model) return SolutionCell(Solution::from_random(n_samples, seed, *model->cell.read()));
    return SolutionCell(Solution::from_random(n_samples, seed, start.env, start.solution.sense()));
  });
}

// The solutions' samples in one solution, equal samples folded, evaluated against the model if any.
// Each solution is copied under its own read lock; none is changed.
SolutionCell from_many(const std::vector<SolutionCell>& solutions, const std::optional<model::ModelContent>& model) {
  const std::vector<Solution> copies = clone_solutions(solutions);
  std::vector<const Solution*> list;
  list.reserve(copies.size());
  for (const Solution& copy : copies) list.push_back(&copy);
  if (model) return SolutionCell(Solution::merge_many(list, &*model->cell.read()));
  return SolutionCell(Solution::merge_many(list));
}

using frame::OrNone;

// The samples of `from_arrays`, refused with the conversion text when they are no such array.
using SampleMatrix = numpy::ArrayArg<double, 2, frame::Mismatch::Conversion>;

const frame::Block<
    PySolution,
    frame::Method<"from_dict(data, env, model, timing, counts, sense, energy, tol)", &from_dict, SampleArg,
                  OrNone<args::PyEnvArg>, OrNone<args::PyModelArg>, OrNone<args::TimingArg>, OrNone<args::U64>,
                  OrNone<args::Instance<types::PySense>>, OrNone<args::F64>, OrNone<args::F64>>,
    frame::Method<"from_dicts(data, env, model, timing, counts, sense, energies, tol)", &from_dicts, SamplesArg,
                  OrNone<args::PyEnvArg>, OrNone<args::PyModelArg>, OrNone<args::TimingArg>,
                  OrNone<args::Seq<args::U64>>, OrNone<args::Instance<types::PySense>>, OrNone<args::Seq<args::F64>>,
                  OrNone<args::F64>>,
    frame::Method<"from_arrays(data, variables, env, model, timing, counts, sense, energies, tol)", &from_arrays,
                  SampleMatrix, OrNone<args::VarKeyViews>, OrNone<args::PyEnvArg>, OrNone<args::PyModelArg>,
                  OrNone<args::TimingArg>, OrNone<args::Seq<args::U64>>, OrNone<args::Instance<types::PySense>>,
                  OrNone<args::Seq<args::F64>>, OrNone<args::F64>>,
    frame::Method<"from_counts(data, env, model, timing, sense, bit_order, energies, var_order)", &from_counts,
                  args::Dict<args::Str, args::U64>, OrNone<args::PyEnvArg>, OrNone<args::PyModelArg>,
                  OrNone<args::TimingArg>, OrNone<args::Instance<types::PySense>>, args::Str,
                  OrNone<args::Seq<args::F64>>, OrNone<args::Seq<args::Str>>>,
    frame::Method<"from_random(n_samples, seed, env, model, sense)", &from_random, args::U64, OrNone<args::U64>,
                  OrNone<args::PyEnvArg>, OrNone<args::PyModelArg>, OrNone<args::Instance<types::PySense>>>,
    frame::Method<"from_many(solutions, model)", &from_many, args::Seq<args::PySolArg>, OrNone<args::PyModelArg>>,
    frame::Constructor<&make_solution, SamplesArg, OrNone<args::Seq<args::U64>>, OrNone<args::Seq<args::F64>>,
                       OrNone<args::Seq<args::F64>>, OrNone<args::Seq<args::BoolScalar>>,
                       OrNone<args::Seq<args::Dict<args::Str, args::BoolScalar>>>,
                       OrNone<args::Dict<args::Str, args::Seq<args::BoolScalar>>>, OrNone<args::TimingArg>,
                       OrNone<args::Instance<types::PySense>>, OrNone<args::PyEnvArg>,
                       OrNone<args::Seq<args::Instance<types::PyVtype>>>, OrNone<args::F64>>>
    creation_block;

}  // namespace
}  // namespace tessaro_python::sol

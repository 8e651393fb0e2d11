/*
 * Prepares what the solution builders need and turns samples back into names, Python numbers and
 * text. `begin_build` supplies the environment and an empty solution, the key helpers make lists
 * and types keyed by variable name, and `distribute` fills such lists from a `SampleTable`, moving
 * values out of the table where it can. Failures travel as C++ exceptions, except in
 * `assignment_object`, which returns null with the Python error set. Functions given a cell take
 * its read lock themselves.
 */
#include "python/sol/utils.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "io/format.hpp"
#include "python/frame/to_python.hpp"

#include "error/error.hpp"
#include "error/fault.hpp"
#include "python/environment/active.hpp"
#include "python/errors/python_exception.hpp"
#include "types/excerpt.hpp"

namespace tessaro_python::sol {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

std::vector<std::string> collect_var_names(const std::vector<tessaro_core::VarRef>& vars) {
  std::vector<std::string> names;
  names.reserve(vars.size());
  for (const tessaro_core::VarRef& var : vars) {
    try {
      names.push_back(var.name());
    } catch (const tessaro_error::TessaroError& error) {
      tessaro_error::raise_fault("a variable of the environment's listing has no name: " + error.plain_text());
    }
  }
  return names;
}

ValueLists empty_value_lists_by_name(const std::vector<args::VarKey::Payload>& keys) {
  ValueLists lists;
  lists.reserve(keys.size());
  // `try_emplace` leaves a name already present alone, so keys named x, y, x give two lists, x
  // then y.
  for (const args::VarKey::Payload& key : keys) lists.try_emplace(args::key_name(key));
  return lists;
}

VtypesByName vtypes_by_name(const std::vector<args::VarKey::Payload>& keys, const std::vector<Vtype>& vtypes) {
  VtypesByName types;
  const std::size_t n = std::min(keys.size(), vtypes.size());
  types.reserve(n);
  // Keys named x, y, x with types A, B, C end as x with C and y with B.
  for (std::size_t i = 0; i < n; ++i) types.insert_or_assign(args::key_name(keys[i]), vtypes[i]);
  return types;
}

// The entries are checked in order, each key resolved to its list once; then a list fed by one key
// takes that key's values whole, and a list fed by several (a name and a variable, equal names in
// objects of another kind) takes them entry by entry.
void distribute(SampleTable& samples, ValueLists& lists, const DistributeRules& rules) {
  const std::size_t n = samples.num_samples();
  // Read before the loop, so the table must hold at least one sample.
  const std::size_t m = samples.num_entries(0);
  std::vector<std::vector<double>*> columns;
  std::vector<const std::string*> names;
  columns.reserve(lists.size());
  names.reserve(lists.size());
  // A list's position in `lists` is also its index in `columns` and `names`, which is what `found
  // - lists.begin()` relies on below. The pointers stay valid because no list is added or removed
  // from here on.
  for (auto it = lists.begin(); it != lists.end(); ++it) {
    columns.push_back(&it.value());
    names.push_back(&it->first);
  }
  constexpr std::size_t kUnresolved = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> column_of(samples.keys.size(), kUnresolved);
  std::vector<std::uint32_t> sources(columns.size(), 0);
  // The last sample that gave each column a value, to find a variable named twice in one sample.
  std::vector<std::size_t> last_sample(columns.size(), kUnresolved);
  for (std::size_t s = 0; s < n; ++s) {
    if (samples.num_entries(s) != m) {
      // The length is checked before the sample's entries, so the hook is given the sample's first
      // place: none of its entries has been taken yet.
      rules.before_error(samples, s, samples.samples[s].first, column_of);
      rules.wrong_length(m, samples.num_entries(s));
    }
    // The keys of the previous sample in the same order pass as they did there.
    if (s > 0 && samples.samples[s] == samples.samples[s - 1]) continue;
    const auto [first, last] = samples.samples[s];
    for (std::size_t e = first; e < last; ++e) {
      const std::uint32_t key = samples.entry_keys[e];
      std::size_t column = column_of[key];
      if (column == kUnresolved) {
        std::string name;
        try {
          name = args::key_name(samples.keys[key].key);
        } catch (const TessaroError&) {
          // The hook goes first because it may throw an error of its own in place of this one;
          // otherwise the caught error passes on unchanged.
          rules.before_error(samples, s, e, column_of);
          throw;
        }
        const auto found = lists.find(name);
        if (found == lists.end()) {
          rules.before_error(samples, s, e, column_of);
          throw TessaroError(ErrorKind::VariableNotExisting, tessaro_types::excerpt(name));
        }
        column = static_cast<std::size_t>(found - lists.begin());
        column_of[key] = column;
        // Counted when a key is first resolved, so this is the number of distinct keys feeding the
        // list, however many samples use them.
        ++sources[column];
      }
      // The str "x" and a variable named x are two keys but one column: in sample 0 the first
      // stores 0 here and the second finds it. Storing the sample's number spares a reset between
      // samples.
      if (last_sample[column] == s) {
        rules.before_error(samples, s, e, column_of);
        throw TessaroError(ErrorKind::SampleUnexpectedVariable, tessaro_types::excerpt(*names[column]));
      }
      last_sample[column] = s;
    }
  }
  // Every check has passed by now, so an error thrown above leaves `lists` and the table's values
  // as they were.
  bool mixed = false;
  for (std::size_t key = 0; key < samples.keys.size(); ++key) {
    const std::size_t column = column_of[key];
    if (column == kUnresolved) continue;  // a key no entry names
    // A single source replaces the list's content instead of appending to it, so the lists should
    // come in empty.
    if (sources[column] == 1) {
      *columns[column] = std::move(samples.keys[key].values);
    } else {
      mixed = true;
    }
  }
  if (!mixed) return;
  // `next[key]` is the place of the key's first unused value. If sample 0 gives "x" the value 1
  // and sample 1 gives the variable x the value 2, the two keys hold [1] and [2], and the replay
  // appends 1, then 2. A range shared by several samples is walked once for each, which keeps
  // these places in step.
  std::vector<std::size_t> next(samples.keys.size(), 0);
  for (const auto& [first, last] : samples.samples) {
    for (std::size_t e = first; e < last; ++e) {
      const std::uint32_t key = samples.entry_keys[e];
      const std::size_t column = column_of[key];
      if (sources[column] > 1) columns[column]->push_back(samples.keys[key].values[next[key]++]);
    }
  }
}


void value_error(const std::string& text) { throw errors::PythonException(PyExc_ValueError, text); }

BuildStart begin_build(std::optional<tessaro_core::ArcEnv> env, const std::optional<model::ModelContent>& model,
                       std::optional<tessaro_types::Sense> sense,
                       std::optional<tessaro_core::solution::Timing> timing) {
  // Both clashes are refused before the active environment is looked up, so they give ValueError
  // even when there is none.
  if (env && model) value_error("either `env` or `model` has to be `None`");
  if (sense && model) value_error("either `sense` or `model` has to be `None`");
  if (model) {
    env = model->cell.read()->environment();
  } else if (!env) {
    env = environment::find_active_environment();
    if (!env) {
      throw errors::PythonException(errors::ExceptionClass::PyNoActiveEnvironmentFoundError,
                                    "no active environment found.");
    }
  }
  if (!sense) sense = model ? model->cell.read()->sense() : tessaro_types::Sense::Minimize;
  tessaro_core::solution::Solution solution(*sense);
  solution.set_timing(std::move(timing));
  return BuildStart{std::move(*env), std::move(solution)};
}

std::vector<tessaro_core::solution::Solution> clone_solutions(
    const std::vector<frame::Shared<tessaro_core::solution::Solution>>& cells) {
  std::vector<tessaro_core::solution::Solution> copies;
  copies.reserve(cells.size());
  // The read guard is a temporary that lasts to the end of this statement, so the lock covers the
  // whole copy and is released before the next cell.
  for (const auto& cell : cells) copies.push_back(*cell.read());
  return copies;
}

PyObject* assignment_object(const tessaro_core::solution::Assignment& value) {
  if (value.is_real()) return PyFloat_FromDouble(value.real);
  return PyLong_FromLongLong(value.integer);
}


std::vector<std::pair<std::string, frame::PyRef>> sample_dict_entries(const tessaro_core::solution::SampleView& view) {
  const std::vector<tessaro_core::solution::Assignment> values = view.to_vec();
  std::vector<std::pair<std::string, frame::PyRef>> entries;
  entries.reserve(values.size());
  std::size_t j = 0;
  for (const auto& entry : view.solution().columns()) {
    // `j` moves in step with the columns, as the values come in column order. Each object is owned
    // at once, so a throw here releases those already made.
    frame::PyRef object = frame::PyRef::steal(assignment_object(values[j++]));
    if (!object) errors::throw_pending();
    entries.emplace_back(entry.first, std::move(object));
  }
  return entries;
}

std::string sample_text(const frame::Shared<tessaro_core::solution::Solution>& cell, std::uint64_t row) {
  // Held in a local so that the lock lasts until the text is complete.
  const auto solution = cell.read();
  return tessaro_io::format_plain(tessaro_core::solution::SampleView(*solution, row));
}

std::string sample_count_line(const tessaro_core::solution::SampleView& view, std::uint64_t count) {
  return "  " + tessaro_io::format_plain(view) + ": " + std::to_string(count);
}

std::string join_sample_views(const tessaro_core::solution::Solution& solution, std::string_view separator) {
  const std::size_t n = std::min(solution.num_rows(), solution.counts().size());
  std::string out;
  for (std::size_t p = 0; p < n; ++p) {
    // The separator goes before every line but the first, so none trails; without rows or counts
    // the text is empty.
    if (p > 0) out += separator;
    out += sample_count_line(tessaro_core::solution::SampleView(solution, p), solution.counts()[p]);
  }
  return out;
}

}  // namespace tessaro_python::sol

// Adding and removing whole variable columns of a solution, in place: every object and view that
// shares the solution sees the change at once.
//
// A column's name and type are read from the environment first (under its lock), its values are
// converted next (a value that does not fit the type changes nothing), and only then is the
// solution's write lock taken, once per column, to check the column's length against the rows and
// store it. An existing name is replaced in its place; InvertedBinary adds nothing. Removals take
// the columns out of the list in one pass, however many are named.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/solution/column.hpp"
#include "error/error.hpp"
#include "python/args/elementary.hpp"
#include "python/args/var_key.hpp"
#include "python/frame/bind.hpp"
#include "python/sol/sol.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::sol {
namespace {

using tessaro_core::solution::Column;
using tessaro_types::Vtype;
using Key = args::VarKey::Payload;
using Values = std::vector<double>;
using VtypeArg = frame::OrNone<args::Instance<types::PyVtype>>;

// A variable's own name and type; for a name, the type given (None: Binary).
std::pair<std::string, Vtype> name_and_type(const Key& key, std::optional<Vtype> vtype) {
  std::string name = args::key_name(key);
  if (const auto* var = std::get_if<args::VarKey::kVariable>(&key)) return {std::move(name), var->vtype()};
  return {std::move(name), vtype.value_or(Vtype::Binary)};
}

void add_var(SolutionCell& cell, Key key, Values data, std::optional<Vtype> vtype) {
  auto [name, type] = name_and_type(key, vtype);
  if (type == Vtype::InvertedBinary) return;
  Column column = Column::tolerant(tessaro_core::solution::column_kind(type), std::move(data), std::nullopt, name);
  const auto solution = cell.write();
  solution->check_column_length(name, column.size());
  solution->store(name, std::move(column));
}

// Position by position, up to the shortest of the three; the first failure keeps what came before.
void add_vars(SolutionCell& cell, std::vector<Key> vars, std::vector<Values> data,
              std::optional<std::vector<std::optional<Vtype>>> vtypes) {
  std::size_t n = std::min(vars.size(), data.size());
  if (vtypes) n = std::min(n, vtypes->size());
  for (std::size_t i = 0; i < n; ++i) {
    add_var(cell, std::move(vars[i]), std::move(data[i]), vtypes ? (*vtypes)[i] : std::nullopt);
  }
}

// Only the sample column goes; a name without one is passed over.
void remove_var(SolutionCell& cell, const Key& key) {
  const std::string name = args::key_name(key);
  cell.write()->remove_col(name);
}

// As remove_var of each in order, in one pass over the columns: the names up to the first that
// cannot be read (a variable that no longer exists) go, and then its error is raised.
void remove_vars(SolutionCell& cell, const std::vector<Key>& vars) {
  std::vector<std::string> names;
  names.reserve(vars.size());
  std::exception_ptr failure;
  try {
    for (const Key& key : vars) names.push_back(args::key_name(key));
  } catch (const tessaro_error::TessaroError&) {
    failure = std::current_exception();
  }
  if (!names.empty()) cell.write()->remove_cols(names);
  if (failure) std::rethrow_exception(failure);
}

const frame::Block<PySolution,
                   frame::Method<"add_var($self, var, data, vtype)", &add_var, args::VarKey, args::Seq<args::F64>,
                                 VtypeArg>,
                   frame::Method<"add_vars($self, vars, data, vtypes)", &add_vars, args::Seq<args::VarKey>,
                                 args::Seq<args::Seq<args::F64>>, frame::OrNone<args::Seq<VtypeArg>>>,
                   frame::Method<"remove_var($self, var)", &remove_var, args::VarKey>,
                   frame::Method<"remove_vars($self, vars)", &remove_vars, args::Seq<args::VarKey>>>
    modification_block;

}  // namespace
}  // namespace tessaro_python::sol

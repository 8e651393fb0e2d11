/*
 * Collects the variables of an environment message and builds an environment from them. The list
 * readers walk ids, names and bounds in parallel and enter each variable into a VariableTable,
 * whose assemble then sorts by id, refuses repeated ids and names, and fixes the next id. Lists
 * too short for their ids raise faults, while contradictory content is refused as a message error.
 * Assembling moves the variables out of the table, so it comes last.
 */
#include "serializer/versions/v0/variable_table.hpp"

#include <algorithm>
#include <limits>

#include "error/error.hpp"
#include "error/fault.hpp"
#include "types/excerpt.hpp"
#include "serializer/encode.hpp"

namespace tessaro_serializer::versions::v0 {
namespace {

// Both layouts of the environment message carry this name.
constexpr std::string_view kMessage = "SerEnvironment";

std::string list_field(std::string_view list, std::string_view suffix) {
  std::string field(list);
  return field.append(suffix);
}

[[noreturn]] void short_list(std::string_view field, std::size_t position) {
  tessaro_error::raise_fault(std::string(kMessage) + ": " + std::string(field) + " has no entry at position " +
                             std::to_string(position));
}

// One side of a bound: the next value of its list where the flag is set.
tessaro_types::Bound side_at(bool bounded, const std::vector<double>& values, std::size_t& taken, std::string_view list,
                             std::string_view suffix) {
  if (!bounded) return tessaro_types::Bound::unbounded();
  return take_next(values, taken, list, suffix);
}

}  // namespace

VariableTable::VariableTable(std::size_t capacity) { entries_.reserve(capacity); }

// Growth past the reserved capacity reallocates the entries, which invalidates references handed
// out by `variable`.
std::size_t VariableTable::add(VarId id, Variable variable) {
  entries_.emplace_back(id, std::move(variable));
  return entries_.size() - 1;
}

Environment VariableTable::assemble(std::optional<std::uint64_t> next_id, std::size_t ids_listed_unused) && {
  // (id, position): a message of 2^32 variables would be larger than any input can be.
  TESSARO_CHECK(entries_.size() <= std::numeric_limits<std::uint32_t>::max(), "variable table: positions are 32-bit");
  // Sorting these small pairs leaves the variables in place until each is moved once into the map.
  std::vector<std::pair<VarId, std::uint32_t>> order;
  order.reserve(entries_.size());
  for (std::size_t position = 0; position < entries_.size(); ++position) {
    order.emplace_back(entries_[position].first, static_cast<std::uint32_t>(position));
  }
  // Input already in ascending order skips the sort. Either way equal ids end up adjacent, which
  // the search for repeats below relies on.
  if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
  const auto repeated =
      std::adjacent_find(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first == b.first; });
  if (repeated != order.end()) {
    throw_message_refused(kMessage, "variable id " + std::to_string(repeated->first) + " occurs twice");
  }

  Environment::VarMap vars;
  vars.reserve(order.size());
  for (const auto& [id, position] : order) vars.emplace(id, std::move(entries_[position].second));
  // Widened to 64 bits before adding one, so that id 4294967295 gives 4294967296 and does not wrap
  // to 0.
  const std::uint64_t after_highest = order.empty() ? 0 : std::uint64_t{order.back().first} + 1;
  const std::uint64_t next = std::max(after_highest, next_id.value_or(0));
  // The subtraction cannot go below zero: the ids are distinct by now, so the highest plus one is
  // at least their number. Ids 0, 2 and 5 with a `next_id` of 10 give next 10 and 7 unused.
  if (const std::uint64_t unused = next - order.size(); unused > std::max<std::uint64_t>(ids_listed_unused, kUnusedIdsUnlisted)) {
    throw_message_refused(kMessage, "the next variable id " + std::to_string(next) + " leaves " +
                                        std::to_string(unused) + " lower ids unused, more than the message lists");
  }
  Environment env(std::move(vars), next);
  // Fewer names than variables means at least one name is shared. If ids 3 and 7 are both \"x\"
  // and the index kept 3, looking up the name of 7 yields 3, and the message is refused.
  if (env.num_names() != env.num_variables()) {
    // The name index kept the first of each name: a variable it does not find shares its name.
    for (const auto& [id, variable] : env.vars()) {
      if (env.find_name(variable.name.view()) != id) {
        throw_message_refused(kMessage,
                              "variable name '" + tessaro_types::excerpt(variable.name.view()) + "' occurs twice");
      }
    }
  }
  return env;
}

bool flag_at(const std::vector<bool>& flags, std::size_t position, std::string_view list, std::string_view suffix) {
  if (position >= flags.size()) short_list(list_field(list, suffix), position);
  return flags[position];
}

void list_used_up(std::string_view list, std::string_view suffix) {
  tessaro_error::raise_fault(std::string(kMessage) + ": " + list_field(list, suffix) + " is used up");
}

// The view points into `names`, which must outlive it.
std::string_view name_at(const std::vector<std::string>& names, std::size_t position, std::string_view list) {
  if (position >= names.size()) short_list(list_field(list, "_names"), position);
  return names[position];
}

std::uint64_t EnvironmentLists::ids_held(std::uint32_t number, const std::vector<std::uint32_t>& ids) const {
  // A list without a room was not cut, so the ids kept are the ids held. With a room, its length
  // also counts the ids that were dropped.
  const auto room = std::ranges::find(id_rooms, number, &wire::Room::number);
  return room == id_rooms.end() ? ids.size() : std::max<std::uint64_t>(room->length, ids.size());
}

// The ids past those kept have no name: the name of the first of them is the fault.
void read_plain(VariableTable& table, Vtype vtype, std::string_view list, IdList ids,
                const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < ids.held; ++i) {
    // The name is looked up before `ids.ids[i]` is touched, and that order keeps the index in
    // range. With 5 ids held and 3 names, 3 ids are kept, and position 3 faults here.
    Variable variable = Variable::make(name_at(names, i, list), vtype, std::nullopt);
    table.add(ids.ids[i], std::move(variable));
  }
}

void read_bounded(VariableTable& table, Vtype vtype, std::string_view list, IdList ids,
                  const std::vector<std::string>& names, const BoundLists& bounds) {
  // Each side has its own cursor, which advances only on a set flag. Lower flags 1, 0, 1 with
  // values 2.0, 5.0 give variable 0 the bound 2.0, variable 1 none and variable 2 the bound 5.0.
  std::size_t lower_taken = 0;
  std::size_t upper_taken = 0;
  for (std::size_t i = 0; i < ids.held; ++i) {
    const std::string_view name = name_at(names, i, list);
    const bool has_lower = flag_at(bounds.has_lower, i, list, "_bounds_has_lower");
    const bool has_upper = flag_at(bounds.has_upper, i, list, "_bounds_has_upper");
    const tessaro_types::LazyBounds given{side_at(has_lower, bounds.lower, lower_taken, list, "_bounds_lower"),
                                          side_at(has_upper, bounds.upper, upper_taken, list, "_bounds_upper")};
    // Optional so that the variable can be built inside the try block and entered after it; only a
    // refusal by Variable::make becomes a fault.
    std::optional<Variable> variable;
    try {
      variable.emplace(Variable::make(name, vtype, given));
    } catch (const tessaro_error::TessaroError& refused) {
      tessaro_error::raise_fault(std::string(kMessage) + ": a bound of " + std::string(list) + " variable " +
                                 std::to_string(ids.ids[i]) + " is refused: " + refused.debug_text());
    }
    table.add(ids.ids[i], std::move(*variable));
  }
}

void read_spin_integer_real(VariableTable& table, const EnvironmentLists& m) {
  // The numbers 4, 5 and 6 are the id lists' field numbers and must match those in `id_rooms`;
  // without a match `ids_held` counts only the ids kept.
  read_plain(table, Vtype::Spin, "spin", {m.spin, m.ids_held(4, m.spin)}, m.spin_names);
  read_bounded(table, Vtype::Integer, "integer", {m.integer, m.ids_held(5, m.integer)}, m.integer_names,
               {m.integer_bounds_has_lower, m.integer_bounds_has_upper, m.integer_bounds_lower, m.integer_bounds_upper});
  read_bounded(table, Vtype::Real, "real", {m.real, m.ids_held(6, m.real)}, m.real_names,
               {m.real_bounds_has_lower, m.real_bounds_has_upper, m.real_bounds_lower, m.real_bounds_upper});
}

}  // namespace tessaro_serializer::versions::v0

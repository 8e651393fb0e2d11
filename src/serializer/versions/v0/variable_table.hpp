// Reading the variables of an environment message, for both layouts: the table of variables read
// so far, and the readers of the lists both layouts share.
//
// The table refuses what the messages cannot mean: an id or a name met twice (the later would
// replace the earlier, so that a name could find the wrong variable) is Decoding. Lists that do not
// fit together (too few names, flags or bound values) are internal faults naming the list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/environment.hpp"
#include "serializer/encode.hpp"
#include "serializer/versions/v0/environment.hpp"

namespace tessaro_serializer::versions::v0 {

using tessaro_core::Environment;
using tessaro_core::Variable;
using tessaro_core::VarId;
using tessaro_types::Vtype;

class VariableTable {
 public:
  // Room for `capacity` variables: the number the message holds, never a size it declares.
  explicit VariableTable(std::size_t capacity);

  VariableTable(const VariableTable&) = delete;
  VariableTable& operator=(const VariableTable&) = delete;

  // Enters a variable under `id`. Returns its position, counted from 0 in the order of entry.
  std::size_t add(VarId id, Variable variable);
  Variable& variable(std::size_t position) { return entries_[position].second; }
  VarId id(std::size_t position) const { return entries_[position].first; }

  // The environment of the variables read, in ascending id order, with a fresh id; Decoding when
  // an id or a name was entered twice. Its next variable id is the highest id plus one (0
  // without variables), or `next_id` when that is larger.
  //
  // Decoding too when the ids below the next one that no variable holds outnumber both
  // `ids_listed_unused` (the `ghosts` of layout 0, where the writer lists each of them) and
  // kUnusedIdsUnlisted: writing the environment again (after a new variable, for a next id
  // above the highest) lists them all, so a few bytes declaring one id near 2^32 would otherwise
  // give an environment whose message is gigabytes long.
  Environment assemble(std::optional<std::uint64_t> next_id, std::size_t ids_listed_unused) &&;

  static constexpr std::uint64_t kUnusedIdsUnlisted = std::uint64_t{1} << 20;

 private:
  std::vector<std::pair<VarId, Variable>> entries_;
};

// Parses the environment message M with each id list kept within the names its names list has (the
// field numbers of both in `lists`, by a survey of the message made before): every id needs a
// name, and the read faults at the first without one, so the ids past the names are only counted.
struct IdAndNames {
  std::uint32_t ids;
  std::uint32_t names;
};
template <class M>
M read_environment(std::span<const std::uint8_t> bytes, std::span<const IdAndNames> lists) {
  std::vector<wire::Room> rooms;
  for (const IdAndNames& list : lists) rooms.push_back({list.ids, 0});
  wire::survey(bytes, [&](std::uint32_t number, wire::WireType type, std::uint64_t) {
    if (type != wire::WireType::LengthDelimited) return;
    for (std::size_t k = 0; k < lists.size(); ++k) rooms[k].room += lists[k].names == number;
  });
  M message = parse_message<M>(bytes, rooms);
  message.id_rooms = std::move(rooms);
  return message;
}

// The checked reads of the lists: a fault names the field, `list` followed by `suffix`
// ("integer" and "_bounds_has_lower"), and the check that failed.
//
// The name at `position` of the names list of `list` ("binary", "spin", ...).
std::string_view name_at(const std::vector<std::string>& names, std::size_t position, std::string_view list);
// The flag at `position`.
bool flag_at(const std::vector<bool>& flags, std::size_t position, std::string_view list, std::string_view suffix);
// The next value not taken yet, each once, in order.
[[noreturn]] void list_used_up(std::string_view list, std::string_view suffix);
template <class T>
T take_next(const std::vector<T>& values, std::size_t& taken, std::string_view list, std::string_view suffix) {
  if (taken >= values.size()) list_used_up(list, suffix);
  return values[taken++];
}

// An id list as the message holds it: `held` ids, of which `ids` were kept.
struct IdList {
  const std::vector<std::uint32_t>& ids;
  std::uint64_t held;
};

// Variables of a type without bounds: id i named by names[i].
void read_plain(VariableTable& table, Vtype vtype, std::string_view list, IdList ids,
                const std::vector<std::string>& names);

// The bound lists of the Integer or the Real variables.
struct BoundLists {
  const std::vector<bool>& has_lower;
  const std::vector<bool>& has_upper;
  const std::vector<double>& lower;
  const std::vector<double>& upper;
};

// Variables with bounds: each side a number, taken in order from its value list, where its flag
// is set, and Unbounded where it is not. A bound Variable::make refuses is a fault.
void read_bounded(VariableTable& table, Vtype vtype, std::string_view list, IdList ids,
                  const std::vector<std::string>& names, const BoundLists& bounds);

// The Spin, Integer and Real variables, read alike by both layouts.
void read_spin_integer_real(VariableTable& table, const EnvironmentLists& m);

}  // namespace tessaro_serializer::versions::v0

/*
 * Rebuilds an environment from its message and prepares the writer for the other direction.
 * Reading fills one variable table type by type, Binary first, links inverted variables to their
 * partners on the way, and lets the table assemble the result.
 */
#include "serializer/versions/v0/environment.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "core/table_hash.hpp"
#include "serializer/encode.hpp"
#include "serializer/versions/v0/variable_table.hpp"

namespace tessaro_serializer::versions::v0 {

using tessaro_core::Environment;
using tessaro_types::Vtype;

Environment SerEnvironment::decode_from_bytes(std::span<const std::uint8_t> bytes) {
  // Each pair is the field number of an id list and that of its names, such as 3 for `binary` and
  // 7 for `binary_names`.
  constexpr IdAndNames kLists[] = {{3, 7}, {21, 22}, {4, 8}, {5, 9}, {6, 10}};
  return read_environment<SerEnvironment>(bytes, kLists).extract();
}

Environment SerEnvironment::extract() const {
  VariableTable table(binary.size() + inverted_binary.size() + spin.size() + integer.size() + real.size());
  read_plain(table, Vtype::Binary, "binary", {binary, ids_held(3, binary)}, binary_names);
  // A partner is found by its name: "~x" belongs to the Binary variable "x". (A name held twice
  // fails the read, so which of its variables is found does not matter.)
  std::unordered_map<std::string_view, std::size_t, tessaro_core::StringHash> binaries;  // name to position, binary i at i
  if (!inverted_binary.empty()) {
    binaries.reserve(binary.size());
    for (std::size_t i = 0; i < binary.size(); ++i) binaries.emplace(binary_names[i], i);
  }
  const std::uint64_t inverted_held = ids_held(21, inverted_binary);
  for (std::size_t i = 0; i < inverted_held; ++i) {
    const std::string_view name = name_at(inverted_binary_names, i, "inverted_binary");
    Variable variable = Variable::make(name, Vtype::InvertedBinary, std::nullopt);
    const VarId id = inverted_binary[i];
    if (name.starts_with('~')) {
      const auto partner = binaries.find(name.substr(1));
      if (partner != binaries.end()) {
        // Binary variables were added first, so binary i is at table position i. The link goes
        // both ways: with "x" as id 3 and "~x" as id 5, "x" gets 5 and "~x" gets 3.
        table.variable(partner->second).inverted = id;
        variable.inverted = table.id(partner->second);
      }
    }
    table.add(id, std::move(variable));
  }
  read_spin_integer_real(table, *this);
  // Of the ghosts only their number is used, not the ids listed.
  return std::move(table).assemble(std::nullopt, ghosts.size());
}

SerEnvironmentWriter::SerEnvironmentWriter(const Environment& env) : env_(env) {
  VarId highest = 0;
  for (const auto& entry : env.vars()) highest = std::max(highest, entry.first);
  // Widened before the addition, so that id 4294967295 gives 4294967296 and does not wrap to 0.
  variables_len_ = std::uint64_t{highest} + 1;
}

Bytes encode_environment_message(const Environment& env) { return wire::encode(SerEnvironmentWriter(env)); }

}  // namespace tessaro_serializer::versions::v0

/*
 * Rebuilds an environment from a layout 1 message. Decoding parses the lists and hands them to the
 * extraction, which puts each Binary variable and its partner into one table by id, then the spin,
 * integer and real variables, and assembles the table last.
 */
#include "serializer/versions/v1/environment.hpp"

#include <algorithm>

#include "serializer/encode.hpp"
#include "serializer/versions/v0/variable_table.hpp"

namespace tessaro_serializer::versions::v1 {

using tessaro_core::Environment;
using tessaro_core::Variable;
using tessaro_types::Vtype;

Environment SerEnvironment::decode_from_bytes(std::span<const std::uint8_t> bytes) {
  // The partners are Binary variables' (one per flag of one), so the Binary names bound their ids too.
  constexpr v0::IdAndNames kLists[] = {{3, 7}, {21, 7}, {4, 8}, {5, 9}, {6, 10}};
  return v0::read_environment<SerEnvironment>(bytes, kLists).extract();
}

Environment SerEnvironment::extract() const {
  // A partner for each set flag among those of the Binary variables.
  const auto flags_read =
      binary_is_inverted.begin() + static_cast<std::ptrdiff_t>(std::min(binary_is_inverted.size(), binary.size()));
  // Flags beyond the last Binary id are not counted: flags 1, 0, 1 over two ids give one partner.
  const auto partners = static_cast<std::size_t>(std::count(binary_is_inverted.begin(), flags_read, true));
  v0::VariableTable table(binary.size() + partners + spin.size() + integer.size() + real.size());
  std::size_t partners_taken = 0;
  const std::uint64_t binary_held = ids_held(3, binary);
  for (std::size_t i = 0; i < binary_held; ++i) {
    const std::string_view name = v0::name_at(binary_names, i, "binary");
    Variable variable = Variable::make(name, Vtype::Binary, std::nullopt);
    if (!binary_is_inverted.empty() && v0::flag_at(binary_is_inverted, i, "binary_is_inverted", "")) {
      // Partner ids are taken per set flag, not per variable: with flags 0, 1, 1 the third
      // variable gets the second id of the list.
      const std::uint32_t partner_id = v0::take_next(inverted_binary, partners_taken, "inverted_binary", "");
      Variable partner = Variable::make(variable.name.inverted().view(), Vtype::InvertedBinary, std::nullopt);
      partner.inverted = binary[i];
      variable.inverted = partner_id;
      table.add(partner_id, std::move(partner));
    }
    // Added after the partner, whose name is derived from this variable's name before the move
    // gives it away.
    table.add(binary[i], std::move(variable));
  }
  v0::read_spin_integer_real(table, *this);
  return std::move(table).assemble(next_idx, 0);
}

}  // namespace tessaro_serializer::versions::v1

#include "transform/transformation/binary_spin/pass.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "core/ops/arithmetic.hpp"
#include "core/table_hash.hpp"
#include "util/sqids.hpp"
#include "error/error.hpp"
#include "types/excerpt.hpp"

namespace tessaro_transform::transformation::binary_spin {

using tessaro_core::Expression;
using tessaro_core::VarId;
using tessaro_core::VarRef;
using tessaro_core::solution::Column;
using tessaro_core::solution::ColumnKind;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

namespace {

TessaroError compilation(std::string text) { return TessaroError(ErrorKind::Compilation, std::move(text)); }

// A variable of the source type found by its old name, and under target Spin its living
// inverted partner.
struct Replaced {
  VarId id;
  std::optional<VarId> partner;
};

}  // namespace

BinarySpinPassArtifact BinarySpinPass::forward(Model& model, const PassContext&, bool keep_replaced) const {
  Vtype source;
  switch (vtype_) {
    case Vtype::Binary: source = Vtype::Spin; break;
    case Vtype::Spin: source = Vtype::Binary; break;
    default:
      throw compilation("BinarySpinPass: unsupported target vtype '" + std::string(tessaro_types::to_string(vtype_)) +
                        "'");
  }
  const std::string prefix = prefix_ ? *prefix_ : (vtype_ == Vtype::Binary ? "x" : "s");
  const tessaro_core::ArcEnv& env = model.environment();

  BinarySpinPassArtifact artifact;
  artifact.old_vtype = source;
  artifact.new_vtype = vtype_;
  {
    // The naming scan: Environment lookups only, under the one write lock.
    auto scan = env.write();
    for (const auto& [id, variable] : scan->vars()) {
      if (variable.vtype != source) continue;
      std::string candidate = prefix + "_" + variable.name.str();
      if (scan->find_name(candidate)) {
        const std::array<std::uint64_t, 1> number{id};
        candidate += "_" + tessaro_util::sqids_encode(number);
      }
      artifact.names[variable.name.str()] = std::move(candidate);
    }
  }
  if (artifact.names.empty()) return artifact;

  // The old variables by name, then every new variable in map order, then one substitution.
  std::vector<Replaced> replaced;
  replaced.reserve(artifact.names.size());
  {
    auto read = env.read();
    for (const auto& [old_name, new_name] : artifact.names) {
      VarId id;
      try {
        id = read->lookup(old_name);
      } catch (const TessaroError& error) {
        throw compilation("binary-spin lookup ('" + tessaro_types::excerpt(old_name) + "'): " + error.plain_text());
      }
      std::optional<VarId> partner;
      const std::optional<VarId>& link = (*read)[id].inverted;
      if (vtype_ == Vtype::Spin && link) {
        const tessaro_core::Variable* inverted = read->find(*link);
        if (inverted && inverted->vtype == Vtype::InvertedBinary) partner = link;
      }
      replaced.push_back(Replaced{id, partner});
    }
  }
  std::vector<std::pair<VarRef, Expression>> pairs;
  pairs.reserve(replaced.size());
  std::size_t k = 0;
  for (const auto& [old_name, new_name] : artifact.names) {
    std::optional<VarRef> created;
    try {
      created = env.insert(new_name, vtype_, std::nullopt);
    } catch (const TessaroError& error) {
      throw compilation("binary-spin insert ('" + tessaro_types::excerpt(new_name) + "'): " + error.plain_text());
    }
    const Replaced& old = replaced[k++];
    // s = 1 - 2x, x = 0.5 - 0.5s, and the partner ~x = 1 - x = 0.5 + 0.5s.
    if (vtype_ == Vtype::Binary) {
      pairs.emplace_back(VarRef(env, old.id), *created * -2.0 + 1.0);
    } else {
      pairs.emplace_back(VarRef(env, old.id), *created * -0.5 + 0.5);
      if (old.partner) pairs.emplace_back(VarRef(env, *old.partner), *created * 0.5 + 0.5);
    }
  }
  try {
    model.substitute_many(pairs, keep_replaced, Model::Partners::Listed);  // each partner paired above
  } catch (const TessaroError& error) {
    throw compilation("binary-spin substitute: " + error.plain_text());
  }
  return artifact;
}

Solution BinarySpinPass::backward(const BinarySpinPassArtifact& artifact, Solution solution) {
  if (artifact.names.empty()) return solution;
  ColumnKind new_kind;
  ColumnKind old_kind;
  switch (artifact.old_vtype) {
    case Vtype::Spin: new_kind = ColumnKind::Binary, old_kind = ColumnKind::Spin; break;
    case Vtype::Binary: new_kind = ColumnKind::Spin, old_kind = ColumnKind::Binary; break;
    default: throw TessaroError(ErrorKind::Internal, "internal error: entered unreachable code: unexpected vtype");
  }
  // On the value converted to an 8-bit integer (binary unsigned, spin signed), so that every valid
  // column converts exactly; the valid values take the short way.
  const auto convert = [&](const Column& column) {
    // A bit 1 is a binary 1 and a spin -1, which the step turns into each other: a packed
    // column's bits are the restored column's.
    if (column.packed()) {
      const std::span<const std::uint64_t> bits = column.bits();
      return Column::from_bits(old_kind, std::vector<std::uint64_t>(bits.begin(), bits.end()), column.size());
    }
    const std::vector<double>& in = column.values();
    std::vector<double> values(in.size());
    if (new_kind == ColumnKind::Binary) {
      for (std::size_t k = 0; k < in.size(); ++k) {
        const double b = in[k];
        values[k] = b == 0.0 || b == 1.0 ? 1.0 - 2.0 * b
                                         : 1 - 2 * int{tessaro_core::solution::saturate<std::uint8_t>(b)};
      }
    } else {
      for (std::size_t k = 0; k < in.size(); ++k) {
        const double s = in[k];
        values[k] = s == 1.0 || s == -1.0 ? 0.5 - 0.5 * s
                                          : (1 - int{tessaro_core::solution::saturate<std::int8_t>(s)}) / 2;
      }
    }
    return Column(old_kind, std::move(values));
  };

  // The steps of each entry (convert the new column, store it under the old name, drop the new
  // column) on a list of slots, compacted once at the end.
  struct Slot {
    std::string name;
    Column column;
    bool alive;
  };
  Solution::Columns taken = solution.take_columns();
  std::vector<Slot> slots;
  slots.reserve(taken.size() + artifact.names.size());
  for (auto it = taken.begin(); it != taken.end(); ++it) slots.push_back(Slot{it->first, std::move(it->second), true});
  taken.clear();
  // The slot of each name; a dead slot keeps its entry until the name comes back.
  tsl::ordered_map<std::string_view, std::size_t, tessaro_core::StringHash> where;
  where.reserve(slots.size() + artifact.names.size());
  for (std::size_t k = 0; k < slots.size(); ++k) where.emplace(slots[k].name, k);
  const auto living = [&](std::string_view name) -> Slot* {
    auto it = where.find(name);
    return it != where.end() && slots[it->second].alive ? &slots[it->second] : nullptr;
  };
  for (const auto& [old_name, new_name] : artifact.names) {
    Slot* source = living(new_name);
    if (source != nullptr && source->column.kind() == new_kind) {
      Column restored = convert(source->column);
      if (Slot* target = living(old_name)) {
        target->column = std::move(restored);
      } else {
        slots.push_back(Slot{old_name, std::move(restored), true});
        where.insert_or_assign(slots.back().name, slots.size() - 1);
      }
    }
    if (Slot* gone = living(new_name)) gone->alive = false;
  }
  Solution::Columns columns;
  columns.reserve(slots.size());
  for (Slot& slot : slots) {
    if (slot.alive) columns.append_new(std::move(slot.name), std::move(slot.column));
  }
  solution.put_columns(std::move(columns));
  return solution;
}

}  // namespace tessaro_transform::transformation::binary_spin

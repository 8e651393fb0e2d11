/*
 * Turns constraint collections into their message and back. Reading parses four parallel lists,
 * gathers the names the entries give, then builds and files one constraint per position, so that
 * generated names can avoid the given ones. Writing goes through a writer that walks the
 * collection for each list. The two comparator mappings must stay inverse to each other, since the
 * numbers are what the message stores.
 */
#include "serializer/versions/v0/constraint.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/table_hash.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"
#include "serializer/encode.hpp"

namespace tessaro_serializer::versions::v0 {

using tessaro_core::ArcEnv;
using tessaro_core::Constraint;
using tessaro_core::ConstraintCollection;
using tessaro_core::Expression;
using tessaro_types::Comparator;

namespace {

Comparator comparator_of(std::uint32_t code) {
  switch (code) {
    case 0:
      return Comparator::Le;
    case 1:
      return Comparator::Eq;
    case 2:
      return Comparator::Ge;
    default:
      tessaro_error::raise_fault("internal error: entered unreachable code: undefined comparator '" +
                                 std::to_string(code) + "'");
  }
}

}  // namespace

std::uint32_t comparator_code(Comparator comparator) noexcept {
  switch (comparator) {
    case Comparator::Le:
      return 0;
    case Comparator::Eq:
      return 1;
    case Comparator::Ge:
      return 2;
  }
  return 0;
}

ConstraintCollection SerConstraintCollection::decode_from_bytes(std::span<const std::uint8_t> bytes, ArcEnv env) {
  return parse_message<SerConstraintCollection>(bytes).extract(std::move(env));
}

ConstraintCollection SerConstraintCollection::extract(ArcEnv env,
                                                      const std::function<void(const Expression&)>& check) const {
  // Entries past the shortest list are dropped without an error: lengths 3, 3, 2, 3 give two
  // constraints.
  const std::size_t n = std::min({lhsides.size(), rhsides.size(), comparators.size(), names.size()});
  // The names the entries give, which an unnamed constraint must not take: it would replace one
  // filed before it or be replaced by one filed after it.
  std::unordered_set<std::string_view, tessaro_core::StringHash, std::equal_to<>> explicit_names;
  for (std::size_t i = 0; i < n; ++i) {
    // The set holds views into `names`, which stays unchanged for the whole call.
    if (names[i] != kUnnamed) explicit_names.insert(names[i]);
  }
  ConstraintCollection collection;
  collection.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Expression lhs = SerExpression::decode_from_bytes(lhsides[i], env);
    if (check) check(lhs);
    const Comparator comparator = comparator_of(comparators[i]);
    if (names[i] == kUnnamed) {
      // Tells which names are taken. With the names "<NN>" and "c0", the first constraint must
      // pass over "c0" although the collection is still empty.
      Constraint constraint(std::move(lhs), rhsides[i], comparator, [&](std::string_view name) {
        return explicit_names.contains(name) || collection.contains(name);
      }, Constraint::Constant::Kept);
      // Copied out first, because the constraint that holds the name is moved in the next call.
      std::string key = constraint.name();
      collection.file(std::move(key), std::move(constraint));
      continue;
    }
    try {
      tessaro_core::validate_constraint_name(names[i]);
    } catch (const tessaro_error::TessaroError& error) {
      // A refused name leaves as a fault, not as the TessaroError that the validation throws.
      tessaro_error::raise_fault("SerConstraintCollection: " + error.plain_text());
    }
    // The row as the bytes hold it: a constant on the left stays there, so the copy is the model.
    collection.file(names[i], Constraint(std::move(lhs), rhsides[i], comparator, names[i], Constraint::Constant::Kept));
  }
  return collection;
}

SerConstraintCollectionWriter::SerConstraintCollectionWriter(const ConstraintCollection& collection)
    : collection_(collection) {
  // Every expression writer is built here, before encoding starts, so one that throws leaves no
  // partial output.
  for (const auto& entry : collection) lhsides_.emplace_back(entry.second.lhs());
}

Bytes encode_constraint_collection_message(const ConstraintCollection& collection) {
  return wire::encode(SerConstraintCollectionWriter(collection));
}

}  // namespace tessaro_serializer::versions::v0

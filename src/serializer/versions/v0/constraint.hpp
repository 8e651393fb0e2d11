// The constraint collection message, its only layout: per constraint, at one position of four
// lists, the left-hand side as an expression message, the right-hand side, the comparator as a
// code and the name. Models nest it without an envelope.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/constraint_collection.hpp"
#include "serializer/versions/v0/expression.hpp"
#include "serializer/wire/message.hpp"

namespace tessaro_serializer::versions::v0 {

// The field list of both sides, in field-number order, which is also the debug text's.
template <class M>
using ConstraintCollectionFields =
    wire::message<"SerConstraintCollection", wire::field<1, "lhsides", &M::lhsides, wire::encoded>,
                  wire::field<2, "rhsides", &M::rhsides>, wire::field<3, "comparators", &M::comparators>,
                  wire::field<4, "names", &M::names>>;

// The name that stands for a constraint without one.
inline constexpr std::string_view kUnnamed = "<NN>";

// The message as read; the left-hand sides are views into the bytes read.
struct SerConstraintCollection {
  std::vector<wire::View> lhsides;
  std::vector<double> rhsides;
  std::vector<std::uint32_t> comparators;  // 0 Le, 1 Eq, 2 Ge
  std::vector<std::string> names;

  using Layout = ConstraintCollectionFields<SerConstraintCollection>;

  void clear() { *this = SerConstraintCollection{}; }

  // The collection on `env`, whose ids are not checked against it. Decoding for bytes that are
  // not a well-formed message and for a malformed left-hand side.
  static tessaro_core::ConstraintCollection decode_from_bytes(std::span<const std::uint8_t> bytes,
                                                              tessaro_core::ArcEnv env);
  // Constraint i from position i of the lists, up to the shortest, each filed under its name as
  // read (a repeated name replaces the constraint filed before, which keeps its position). An
  // unnamed one takes the next counter name "c{n}" that no entry names and no key holds. A
  // comparator code above 2 and a name the naming rules refuse are faults. `check` sees each
  // left-hand side as soon as it is read, and may refuse it by throwing.
  tessaro_core::ConstraintCollection extract(
      tessaro_core::ArcEnv env, const std::function<void(const tessaro_core::Expression&)>& check = {}) const;
};

// The message written straight from a collection, in its order: each constraint under its key,
// which is its name unless it was replaced under another key. VariableNotExisting, before
// anything is written, for a left-hand side over a removed variable.
class SerConstraintCollectionWriter {
 public:
  enum class List { Rhs, Codes, Names };
  template <List L>
  struct Walk {
    const tessaro_core::ConstraintCollection* collection;
    template <class Put>
    void operator()(Put&& put) const;
    std::size_t packed_size() const
      requires(L != List::Names)
    {
      return (L == List::Rhs ? 8 : 1) * collection->size();  // every code is one byte
    }
  };

  explicit SerConstraintCollectionWriter(const tessaro_core::ConstraintCollection& collection);

  const std::deque<SerExpressionWriter>& lhsides() const { return lhsides_; }
  wire::Computed<double, Walk<List::Rhs>> rhsides() const { return {{&collection_}}; }
  wire::Computed<std::uint32_t, Walk<List::Codes>> comparators() const { return {{&collection_}}; }
  wire::Computed<std::string_view, Walk<List::Names>> names() const { return {{&collection_}}; }

  using Layout = ConstraintCollectionFields<SerConstraintCollectionWriter>;

 private:
  const tessaro_core::ConstraintCollection& collection_;
  std::deque<SerExpressionWriter> lhsides_;  // a deque: the writers cannot move
};

// Le 0, Eq 1, Ge 2.
std::uint32_t comparator_code(tessaro_types::Comparator comparator) noexcept;

// The message's encoding, in one buffer of its exact length.
Bytes encode_constraint_collection_message(const tessaro_core::ConstraintCollection& collection);

template <SerConstraintCollectionWriter::List L>
template <class Put>
void SerConstraintCollectionWriter::Walk<L>::operator()(Put&& put) const {
  for (const auto& [key, constraint] : *collection) {
    if constexpr (L == List::Rhs) {
      put(constraint.rhs());
    } else if constexpr (L == List::Codes) {
      put(comparator_code(constraint.comparator()));
    } else {
      put(std::string_view(key));
    }
  }
}

}  // namespace tessaro_serializer::versions::v0

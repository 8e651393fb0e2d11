// The expression message of layout 0, the only expression layout written: dense linear biases and
// flags by variable id, the quadratic store as compressed rows, the higher-order terms as runs of
// ids. Constraint collections and models nest it without envelopes.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/expression.hpp"
#include "serializer/wire/message.hpp"

namespace tessaro_serializer::versions::v0 {

using wire::Bytes;

// The field list of both sides, in field-number order, which is also the debug text's. The model
// hash streams the same fields under a name of its own.
template <class M, wire::FixedString Name = "SerExpression">
using ExpressionFields =
    wire::message<Name, wire::field<1, "num_variables", &M::num_variables>,
                  wire::field<2, "active", &M::active>, wire::field<3, "offset", &M::offset>,
                  wire::field<4, "linear", &M::linear>, wire::field<5, "quad_size", &M::quad_size>,
                  wire::field<6, "quad_neighborhood_indices", &M::quad_neighborhood_indices>,
                  wire::field<7, "quad_neighborhoods", &M::quad_neighborhoods>,
                  wire::field<8, "quad_neighborhoods_values", &M::quad_neighborhoods_values>,
                  wire::field<9, "quad_neighborhoods_len", &M::quad_neighborhoods_len>,
                  wire::field<10, "ho_size", &M::ho_size>, wire::field<11, "ho_values", &M::ho_values>,
                  wire::field<12, "ho_indices", &M::ho_indices>, wire::field<13, "ho_lens", &M::ho_lens>>;

// The thirteen lists and numbers of the message, which layout 1 keeps under the same numbers; the
// flags and the doubles held as `Flags` and `Doubles`.
template <class Flags, class Doubles>
struct BasicExpressionLists {
  std::uint32_t num_variables = 0;  // not read
  Flags active;
  double offset = 0.0;
  Doubles linear;
  std::uint32_t quad_size = 0;
  std::vector<std::uint32_t> quad_neighborhood_indices;
  std::vector<std::uint32_t> quad_neighborhoods;
  Doubles quad_neighborhoods_values;
  std::vector<std::uint32_t> quad_neighborhoods_len;
  std::uint32_t ho_size = 0;
  Doubles ho_values;
  std::vector<std::uint32_t> ho_indices;
  std::vector<std::uint32_t> ho_lens;
};

// The lists as written from their own vectors.
using ExpressionLists = BasicExpressionLists<std::vector<bool>, std::vector<double>>;
// The lists as read: the flags and the doubles in place, in the bytes read.
using ExpressionViews = BasicExpressionLists<wire::PackedFlags, wire::PackedDoubles>;

// The message as read, valid while the bytes read are.
struct SerExpression : ExpressionViews {
  using Layout = ExpressionFields<SerExpression>;

  void clear() { *this = SerExpression{}; }

  // The expression on `env`, whose ids are not checked against it. Decoding for bytes that are
  // not a well-formed message and for a higher-order term of fewer than three ids.
  static tessaro_core::Expression decode_from_bytes(std::span<const std::uint8_t> bytes, tessaro_core::ArcEnv env);
  tessaro_core::Expression extract(tessaro_core::ArcEnv env) const;
};

// The steps of reading that layout 1 shares. Lists of unequal length are read up to the shorter.
//
// The dense linear form: values[i] for variable i where active[i] is set.
tessaro_core::term::Linear read_dense_linear(const wire::PackedFlags& active, const wire::PackedDoubles& values);
// The sparse linear form of layout 1: values[i] for variable ids[i], a repeated id summed.
tessaro_core::term::Linear read_sparse_linear(const std::vector<std::uint32_t>& ids, const wire::PackedDoubles& values);
// How the quadratic rows of a message are read: in one pass while they come in the store's order
// (Ordered; anything else read again by the general rules), or by the general rules alone
// (General). Both give the same store and the same faults.
enum class QuadraticRead : std::uint8_t { Ordered, General };
// Fields 5 to 9: no store when `quad_size` is 0. Row k owns the next `lens[k]` positions of
// `columns` and `values` (its end wraps at 32 bits, and a row that ends at or before its start
// adds nothing); a position outside them is a fault. `taken`, when given, tells the road that
// read them.
std::optional<tessaro_core::term::Quadratic> read_quadratic(std::uint32_t quad_size,
                                                            const std::vector<std::uint32_t>& rows,
                                                            const std::vector<std::uint32_t>& columns,
                                                            const wire::PackedDoubles& values,
                                                            const std::vector<std::uint32_t>& lens,
                                                            QuadraticRead road = QuadraticRead::Ordered,
                                                            QuadraticRead* taken = nullptr);
// Fields 10 to 13: no store when `ho_size` is 0 or no key holds a bias other than zero (a key
// whose biases sum to zero is dropped, as in the other stores). Term t owns the next `lens[t]` ids; a run past
// the ids is a fault, a term of fewer than three ids Decoding.
std::optional<tessaro_core::term::HigherOrder> read_higher_order(std::uint32_t ho_size,
                                                                 const wire::PackedDoubles& values,
                                                                 const std::vector<std::uint32_t>& ids,
                                                                 const std::vector<std::uint32_t>& lens);

// The message written straight from an expression: the term lists are walked from its stores as
// they are written, the quadratic rows too, past those left out (marked once, by position).
// VariableNotExisting, before anything is written, for a term over a removed variable.
class SerExpressionWriter {
 public:
  // What one walk hands out.
  enum class List { Active, Linear, RowIds, RowLens, Columns, ColumnValues, HoValues, HoIds, HoLens };
  template <List L>
  struct Walk {
    const SerExpressionWriter* writer;
    template <class Put>
    void operator()(Put&& put) const;
    std::size_t packed_size() const
      requires(L == List::Active || L == List::Linear || L == List::Columns || L == List::ColumnValues);
    // The flags and the dense biases are mostly runs of zeros, filled at once.
    template <class Out>
    void write_packed(Out& out) const
      requires(L == List::Active || L == List::Linear);
  };
  template <List L>
  using Ids = wire::Computed<std::uint32_t, Walk<L>>;
  template <List L>
  using Values = wire::Computed<double, Walk<L>>;

  explicit SerExpressionWriter(const tessaro_core::Expression& e);

  SerExpressionWriter(const SerExpressionWriter&) = delete;
  SerExpressionWriter& operator=(const SerExpressionWriter&) = delete;

  std::uint32_t num_variables = 0;  // inverted binaries not counted
  // A flag by id up to the highest id of a stored entry, set for every id of one, inverted
  // binaries included.
  wire::Computed<bool, Walk<List::Active>> active() const { return {{this}}; }

  double offset() const { return expression_.offset(); }
  // Dense up to the highest id of the linear store: 0.0 where an id has no term.
  Values<List::Linear> linear() const { return {{this}}; }
  // Every row counts, the ones left out below too.
  std::uint32_t quad_size() const;
  // The rows of the quadratic store in ascending order, those whose biases are all 0.0 left out.
  Ids<List::RowIds> quad_neighborhood_indices() const { return {{this}}; }
  Ids<List::Columns> quad_neighborhoods() const { return {{this}}; }
  Values<List::ColumnValues> quad_neighborhoods_values() const { return {{this}}; }
  Ids<List::RowLens> quad_neighborhoods_len() const { return {{this}}; }
  // The higher-order terms in the store's order, terms of bias 0.0 included.
  std::uint32_t ho_size() const;
  Values<List::HoValues> ho_values() const { return {{this}}; }
  Ids<List::HoIds> ho_indices() const { return {{this}}; }
  Ids<List::HoLens> ho_lens() const { return {{this}}; }

  using Layout = ExpressionFields<SerExpressionWriter>;

 private:
  // Calls `visit(row)` for the rows of the quadratic store that are written, in order.
  template <class Visit>
  void for_each_written_row(Visit&& visit) const {
    if (!expression_.quadratic_store()) return;
    std::size_t position = 0;
    for (const auto& row : expression_.quadratic_store()->rows()) {
      if (left_out_.empty() || ((left_out_[position / 64] >> (position % 64)) & 1) == 0) visit(row);
      ++position;
    }
  }

  // Counts the variables of the flagged ids; VariableNotExisting for an id the environment lacks.
  void count_variables();

  const tessaro_core::Expression& expression_;
  std::vector<std::uint64_t> active_;  // the flags, 64 to a word
  std::size_t active_size_ = 0;        // the number of flags
  // A bit by position in the quadratic store for each row left out (its biases all 0.0, or none);
  // empty when none is.
  std::vector<std::uint64_t> left_out_;
  std::size_t num_entries_ = 0;   // of the written rows
  std::size_t columns_size_ = 0;  // their column ids as varints, in bytes
};

// The message's encoding, in one buffer of its exact length.
Bytes encode_expression_message(const tessaro_core::Expression& expression);

template <SerExpressionWriter::List L>
template <class Put>
void SerExpressionWriter::Walk<L>::operator()(Put&& put) const {
  const tessaro_core::Expression& e = writer->expression_;
  if constexpr (L == List::Active) {
    for (std::size_t id = 0; id < writer->active_size_; ++id) put(((writer->active_[id / 64] >> (id % 64)) & 1) != 0);
  } else if constexpr (L == List::Linear) {
    std::uint32_t next = 0;
    for (const auto& term : e.linear_store().terms()) {
      for (; next < term.idx; ++next) put(0.0);
      put(term.bias);
      next = term.idx + 1;
    }
  } else if constexpr (L == List::HoValues || L == List::HoIds || L == List::HoLens) {
    if (!e.higher_order_store()) return;
    for (const auto& [key, bias] : *e.higher_order_store()) {
      if constexpr (L == List::HoValues) {
        put(bias);
      } else if constexpr (L == List::HoLens) {
        put(static_cast<std::uint32_t>(key.size()));
      } else {
        for (std::uint32_t id : key) put(id);
      }
    }
  } else {
    writer->for_each_written_row([&](const tessaro_core::term::TwoVarTerm& row) {
      const auto& entries = row.neighborhood.terms();
      if constexpr (L == List::RowIds) {
        put(row.idx);
      } else if constexpr (L == List::RowLens) {
        put(static_cast<std::uint32_t>(entries.size()));
      } else {
        for (const auto& entry : entries) {
          if constexpr (L == List::Columns) {
            put(entry.idx);
          } else {
            put(entry.bias);
          }
        }
      }
    });
  }
}

template <SerExpressionWriter::List L>
std::size_t SerExpressionWriter::Walk<L>::packed_size() const
  requires(L == List::Active || L == List::Linear || L == List::Columns || L == List::ColumnValues)
{
  if constexpr (L == List::Active) {
    return writer->active_size_;  // a byte per flag
  } else if constexpr (L == List::Linear) {
    const auto& terms = writer->expression_.linear_store().terms();
    return terms.size() == 0 ? 0 : 8 * (std::size_t{terms.end()[-1].idx} + 1);
  } else if constexpr (L == List::Columns) {
    return writer->columns_size_;
  } else {
    return 8 * writer->num_entries_;
  }
}

// The bytes 0 or 1 of the eight flags in one byte of a word, as one little-endian word.
inline constexpr auto kFlagBytes = [] {
  std::array<std::uint64_t, 256> table{};
  for (std::size_t b = 0; b < 256; ++b) {
    for (std::size_t k = 0; k < 8; ++k) table[b] |= std::uint64_t{(b >> k) & 1} << (8 * k);
  }
  return table;
}();

template <SerExpressionWriter::List L>
template <class Out>
void SerExpressionWriter::Walk<L>::write_packed(Out& out) const
  requires(L == List::Active || L == List::Linear)
{
  if constexpr (L == List::Active) {
    const std::size_t size = writer->active_size_;
    for (std::size_t word = 0; 64 * word < size; ++word) {
      const std::size_t count = std::min<std::size_t>(64, size - 64 * word);
      const std::uint64_t bits = writer->active_[word];
      if (bits == 0) {
        out.zeros(count);
        continue;
      }
      std::uint8_t bytes[64];
      for (std::size_t k = 0; k < 8; ++k) {
        const std::uint64_t eight = kFlagBytes[(bits >> (8 * k)) & 0xFF];
        for (std::size_t b = 0; b < 8; ++b) bytes[8 * k + b] = static_cast<std::uint8_t>(eight >> (8 * b));
      }
      out.raw(bytes, count);
    }
  } else {
    std::uint32_t next = 0;
    for (const auto& term : writer->expression_.linear_store().terms()) {
      out.zeros(8 * std::size_t{term.idx - next});
      out.fixed64(std::bit_cast<std::uint64_t>(term.bias));
      next = term.idx + 1;
    }
  }
}

}  // namespace tessaro_serializer::versions::v0

#include "serializer/versions/v0/expression.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error/fault.hpp"
#include "serializer/encode.hpp"

namespace tessaro_serializer::versions::v0 {

using tessaro_core::ArcEnv;
using tessaro_core::Expression;
using tessaro_core::term::HigherOrder;
using tessaro_core::term::Linear;
using tessaro_core::term::Quadratic;

namespace {

constexpr std::string_view kMessage = "SerExpression";

}  // namespace

Expression SerExpression::decode_from_bytes(std::span<const std::uint8_t> bytes, ArcEnv env) {
  return parse_message<SerExpression>(bytes).extract(std::move(env));
}

Expression SerExpression::extract(ArcEnv env) const {
  Linear linear_store = read_dense_linear(active, linear);
  auto quadratic = read_quadratic(quad_size, quad_neighborhood_indices, quad_neighborhoods, quad_neighborhoods_values,
                                  quad_neighborhoods_len);
  auto higher_order = read_higher_order(ho_size, ho_values, ho_indices, ho_lens);
  return Expression(std::move(env), offset, std::move(linear_store), std::move(quadratic), std::move(higher_order));
}

Linear read_dense_linear(const wire::PackedFlags& active, const wire::PackedDoubles& values) {
  Linear linear;
  const std::span<const std::uint8_t> flags = active.bytes().first(std::min(active.size(), values.size()));
  // Eight flags at a time: a word of zeros is skipped, the others give their set flags in order.
  std::size_t i = 0;
  for (; i + 8 <= flags.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, flags.data() + i, 8);
    if (word == 0) continue;
    if constexpr (std::endian::native == std::endian::little) {
      while (word != 0) {
        const std::size_t k = static_cast<std::size_t>(std::countr_zero(word)) / 8;
        linear.add(static_cast<std::uint32_t>(i + k), values[i + k]);
        word &= ~(std::uint64_t{0xFF} << (8 * k));
      }
    } else {
      for (std::size_t k = 0; k < 8; ++k) {
        if (flags[i + k] != 0) linear.add(static_cast<std::uint32_t>(i + k), values[i + k]);
      }
    }
  }
  for (; i < flags.size(); ++i) {
    if (flags[i] != 0) linear.add(static_cast<std::uint32_t>(i), values[i]);
  }
  return linear;
}

namespace {

// Calls `visit(row, column, bias, left)` for the entries of the quadratic fields in their order, by
// the row rules of read_quadratic; `left` counts the entries of the row from this one on.
template <class Visit>
void for_each_quadratic_entry(const std::vector<std::uint32_t>& rows, const std::vector<std::uint32_t>& columns,
                              const wire::PackedDoubles& values, const std::vector<std::uint32_t>& lens,
                              Visit&& visit) {
  const std::size_t num_rows = std::min(rows.size(), lens.size());
  const std::size_t held = std::min(columns.size(), values.size());
  std::uint32_t start = 0;
  for (std::size_t k = 0; k < num_rows; ++k) {
    const std::uint32_t end = start + lens[k];  // wraps, as the layout says
    if (end > start) {
      if (end > held) {
        tessaro_error::raise_fault(std::string(kMessage) + ": quadratic row " + std::to_string(k) + " ends at position " +
                                   std::to_string(end) + ", past quad_neighborhoods or quad_neighborhoods_values");
      }
      for (std::uint32_t q = start; q < end; ++q) visit(rows[k], columns[q], values[q], end - q);
    }
    start = end;
  }
}

// Adds (key, bias) pairs to a sorted store through `add(key, sum)`, once per key with the sum of
// its biases in their order of arrival; a key whose biases sum to zero adds nothing, as a zero bias
// adds nothing, so that a decoded store never holds a zero entry. The pairs go in as they come
// while their keys ascend (the order every writer uses), in the one walk that checks the order; at
// the first descent `restart()` empties the store and the pairs are sorted by key first. A sorted
// store filled out of order would move its entries on every insert.
template <class Key, class Walk, class Add, class Restart>
void add_in_key_order(Walk&& walk, Add&& add, Restart&& restart) {
  // Equal keys arrive one after another: their sum goes out when the key changes.
  std::optional<std::pair<Key, double>> pending;
  auto flush = [&] {
    if (pending && pending->second != 0.0) add(pending->first, pending->second);
  };
  auto sum_runs = [&](Key key, double bias) {
    if (pending && pending->first == key) {
      pending->second += bias;
      return;
    }
    flush();
    pending.emplace(key, 0.0 + bias);
  };
  bool ascending = true;
  walk([&](Key key, double bias) {
    if (!ascending) return;
    if (pending && key < pending->first) {
      ascending = false;
      return;
    }
    sum_runs(key, bias);
  });
  if (!ascending) {
    restart();
    pending.reset();
    std::vector<std::pair<Key, double>> entries;
    walk([&](Key key, double bias) { entries.emplace_back(key, bias); });
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, bias] : entries) sum_runs(key, bias);
  }
  flush();
}

}  // namespace

Linear read_sparse_linear(const std::vector<std::uint32_t>& ids, const wire::PackedDoubles& values) {
  Linear linear;
  const std::size_t n = std::min(ids.size(), values.size());
  add_in_key_order<std::uint32_t>(
      [&](auto&& put) {
        for (std::size_t i = 0; i < n; ++i) put(ids[i], values[i]);
      },
      [&](std::uint32_t id, double bias) { linear.add(id, bias); }, [&] { linear = Linear(); });
  return linear;
}

namespace {

// The quadratic fields as every writer writes them, read into `quadratic` in one pass: the rows'
// pairs (row, column) ascend strictly, a column never below its row. Each row's columns then go
// straight to the end of the store's last row, a bias 0.0 left out (what add_in_key_order makes
// of them). False at the first entry out of that order or past the lists, `quadratic` then
// holding a part: the caller reads the fields again by the general rules, which also give the
// faults.
bool read_ordered_rows(Quadratic& quadratic, const std::vector<std::uint32_t>& rows,
                       const std::vector<std::uint32_t>& columns, const wire::PackedDoubles& values,
                       const std::vector<std::uint32_t>& lens) {
  const std::size_t num_rows = std::min(rows.size(), lens.size());
  const std::size_t held = std::min(columns.size(), values.size());
  const std::uint32_t* const column_at = columns.data();
  const std::uint8_t* const value_bytes = values.data();
  const auto value_at = [&](std::uint32_t q) {
    double value;
    std::memcpy(&value, value_bytes + 8 * std::size_t{q}, 8);
    return value;
  };
  tessaro_core::term::Neighborhood* last_row = nullptr;
  std::uint32_t last_id = 0;
  // The pair before, as (row, column); a column must come past it.
  std::uint32_t before_row = 0;
  std::int64_t before_column = -1;
  std::uint32_t start = 0;
  for (std::size_t k = 0; k < num_rows; ++k) {
    const std::uint32_t end = start + lens[k];  // wraps, as the layout says
    if (end > start) {
      if (end > held) return false;
      const std::uint32_t i = rows[k];
      if (i != before_row) {
        if (i < before_row) return false;
        before_row = i;
        before_column = std::int64_t{i} - 1;
      }
      // Up to the first bias other than 0.0, which makes the store's row when it has none.
      std::uint32_t q = start;
      for (; q < end && value_at(q) == 0.0; ++q) {
        if (column_at[q] <= before_column) return false;
        before_column = column_at[q];
      }
      if (q == end) {
        start = end;
        continue;
      }
      if (last_row == nullptr || last_id != i) {
        quadratic.push_back_empty(i);
        last_row = &(--quadratic.rows().end())->neighborhood;
        last_id = i;
      }
      bool ordered = true;
      last_row->append_from(end - q, [&](tessaro_core::term::OneVarTerm* at) {
        std::size_t count = 0;
        for (; q < end; ++q) {
          const std::uint32_t j = column_at[q];
          if (j <= before_column) {
            ordered = false;
            break;
          }
          before_column = j;
          const double bias = value_at(q);
          at[count] = {j, 0.0 + bias};
          count += bias != 0.0 ? 1 : 0;
        }
        return count;
      });
      if (!ordered) return false;
    }
    start = end;
  }
  return true;
}

}  // namespace

std::optional<Quadratic> read_quadratic(std::uint32_t quad_size, const std::vector<std::uint32_t>& rows,
                                        const std::vector<std::uint32_t>& columns, const wire::PackedDoubles& values,
                                        const std::vector<std::uint32_t>& lens, QuadraticRead road,
                                        QuadraticRead* taken) {
  if (quad_size == 0) return std::nullopt;
  Quadratic quadratic;
  if (road == QuadraticRead::Ordered && read_ordered_rows(quadratic, rows, columns, values, lens)) {
    if (taken != nullptr) *taken = QuadraticRead::Ordered;
    return quadratic;
  }
  if (taken != nullptr) *taken = QuadraticRead::General;
  quadratic = Quadratic();
  // The pairs come in ascending order: each goes at the end of the last row, or of a row appended
  // after it, as Quadratic::add would place it.
  tessaro_core::term::Neighborhood* last_row = nullptr;
  std::uint32_t last_id = 0;
  // While the pairs ascend, a row is made as the entry after its first arrives: room for it and
  // the rest of its row of the message.
  std::size_t room = 0;
  // A pair as one key, the smaller id in the high half: the store's order.
  add_in_key_order<std::uint64_t>(
      [&](auto&& put) {
        for_each_quadratic_entry(rows, columns, values, lens,
                                 [&](std::uint32_t i, std::uint32_t j, double bias, std::uint32_t left) {
                                   room = left + 1;
                                   put((std::uint64_t{std::min(i, j)} << 32) | std::max(i, j), bias);
                                 });
      },
      [&](std::uint64_t pair, double bias) {
        const auto i = static_cast<std::uint32_t>(pair >> 32);
        if (last_row == nullptr || last_id != i) {
          quadratic.push_back_empty(i);
          last_row = &(--quadratic.rows().end())->neighborhood;
          last_row->make_room(room);
          last_id = i;
        }
        last_row->push_back(static_cast<std::uint32_t>(pair), 0.0 + bias);
      },
      [&] {
        quadratic = Quadratic();
        last_row = nullptr;
        room = 0;
      });
  return quadratic;
}

std::optional<HigherOrder> read_higher_order(std::uint32_t ho_size, const wire::PackedDoubles& values,
                                             const std::vector<std::uint32_t>& ids,
                                             const std::vector<std::uint32_t>& lens) {
  if (ho_size == 0) return std::nullopt;  // otherwise a capacity only, which an ordered store has no use for
  HigherOrder higher_order;
  const std::size_t num_terms = std::min(lens.size(), values.size());
  std::size_t start = 0;
  for (std::size_t t = 0; t < num_terms; ++t) {
    if (lens[t] > ids.size() - start) {
      tessaro_error::raise_fault(std::string(kMessage) + ": higher-order term " + std::to_string(t) +
                                 " runs past the end of ho_indices");
    }
    if (lens[t] < 3) {
      throw_message_refused(kMessage, "higher-order term " + std::to_string(t) + " has " + std::to_string(lens[t]) +
                                          " ids, at least 3 are needed");
    }
    higher_order.add(std::span<const std::uint32_t>(ids).subspan(start, lens[t]), values[t]);
    start += lens[t];
  }
  // A key whose biases are zero, or sum to zero, adds nothing, as in the other stores.
  higher_order.clean();
  if (higher_order.size() == 0) return std::nullopt;
  return higher_order;
}

SerExpressionWriter::SerExpressionWriter(const Expression& e) : expression_(e) {
  // The ids of the stored entries (the rows of the quadratic store that hold entries, zero ones
  // too), flagged in a bitmap as long as the highest of them needs.
  const auto flag = [&](std::uint32_t id) {
    const std::size_t word = id / 64;
    if (word >= active_.size()) active_.resize(std::max(word + 1, 2 * active_.size()));
    active_[word] |= std::uint64_t{1} << (id % 64);
  };
  for (const auto& term : e.linear_store().terms()) flag(term.idx);
  if (e.quadratic_store()) {
    // Straight from the settled store, in one pass over the entries that flags their ids; a row's
    // columns ascend, so the sizes of their varints follow from a search for where each length
    // begins, and a row is written from its first bias other than 0.0 (NaN among them, as
    // `is_zero` counts). A dense QUBO's 499,500 entries: 11 instructions an entry, 32 in three
    // passes.
    const auto& rows = e.quadratic_store()->rows();
    std::size_t position = 0;
    for (const auto& row : rows) {
      const auto& terms = row.neighborhood.terms();
      if (!terms.empty()) {
        flag(row.idx);
        flag(terms.back().idx);  // the highest: room for the flags below
        std::uint64_t* const words = active_.data();
        const std::size_t size = active_.size();
        for (const auto& entry : terms) {
          const std::size_t word = entry.idx / 64;
          TESSARO_CHECK(word < size, "the columns of a quadratic row ascend");
          words[word] |= std::uint64_t{1} << (entry.idx % 64);
        }
      }
      if (std::any_of(terms.begin(), terms.end(), [](const auto& entry) { return entry.bias != 0.0; })) {
        num_entries_ += terms.size();
        columns_size_ += terms.size();
        for (std::uint32_t from = 1u << 7; from != 0 && from <= terms.back().idx; from <<= 7) {
          columns_size_ += static_cast<std::size_t>(
              terms.end() - std::partition_point(terms.begin(), terms.end(),
                                                 [&](const auto& entry) { return entry.idx < from; }));
        }
      } else {
        if (left_out_.empty()) left_out_.resize((rows.size() + 63) / 64);
        left_out_[position / 64] |= std::uint64_t{1} << (position % 64);
      }
      ++position;
    }
  }
  if (e.higher_order_store()) {
    for (const auto& [key, bias] : *e.higher_order_store()) {
      for (std::uint32_t id : key) flag(id);
    }
  }
  while (!active_.empty() && active_.back() == 0) active_.pop_back();
  if (!active_.empty()) active_size_ = 64 * (active_.size() - 1) + static_cast<std::size_t>(std::bit_width(active_.back()));
  count_variables();
}

void SerExpressionWriter::count_variables() {
  bool missing = false;
  {
    const auto env = expression_.env().read();
    for (std::size_t word = 0; word < active_.size(); ++word) {
      for (std::uint64_t bits = active_[word]; bits != 0; bits &= bits - 1) {
        const auto id = static_cast<std::uint32_t>(64 * word + static_cast<std::size_t>(std::countr_zero(bits)));
        const tessaro_core::Variable* variable = env->find(id);
        if (variable == nullptr) {
          missing = true;
        } else if (variable->vtype != tessaro_types::Vtype::InvertedBinary) {
          ++num_variables;
        }
      }
    }
  }
  // The expression's own walk names the first missing id in the order of the terms.
  if (missing) {
    expression_.occurrences(true);
    tessaro_error::raise_fault("SerExpression: an id the environment lacks went unnoticed");
  }
}

std::uint32_t SerExpressionWriter::quad_size() const {
  return expression_.quadratic_store() ? static_cast<std::uint32_t>(expression_.quadratic_store()->rows().size()) : 0;
}

std::uint32_t SerExpressionWriter::ho_size() const {
  return expression_.higher_order_store() ? static_cast<std::uint32_t>(expression_.higher_order_store()->size()) : 0;
}

Bytes encode_expression_message(const Expression& expression) {
  return wire::encode(SerExpressionWriter(expression));
}

}  // namespace tessaro_serializer::versions::v0

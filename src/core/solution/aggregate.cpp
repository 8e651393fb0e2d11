// Folding repeated rows, and merging solutions.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/model.hpp"
#include "core/solution/solution.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"

namespace tessaro_core::solution {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

namespace {

template <typename T>
void compact(std::vector<T>& list, const std::vector<bool>& keep) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < list.size() && i < keep.size(); ++i) {
    if (keep[i]) list[out++] = list[i];
  }
  list.resize(out);
}

}  // namespace

void Solution::keep_rows(const std::vector<bool>& keep) {
  Columns& columns = samples_.write();
  for (auto it = columns.begin(); it != columns.end(); ++it) it->second.keep_rows(keep);
  compact(counts_, keep);
  if (raw_energies_) compact(*raw_energies_, keep);
  if (obj_values_) compact(*obj_values_, keep);
  if (feasible_) compact(*feasible_, keep);
  constraints_.keep_rows(keep);
  variable_bounds_.keep_rows(keep);
}

void Solution::aggregate() {
  const std::size_t rows = num_rows();
  // A single row has no other to fold with.
  if (samples_->empty() || rows < 2) return;
  // A packed column is hashed from its bits, the others from their doubles.
  struct Source {
    ColumnKind kind;
    const std::uint64_t* bits;
    const double* values;
  };
  std::vector<Source> columns;
  columns.reserve(samples_->size());
  for (const auto& [name, column] : *samples_) {
    if (column.packed()) {
      columns.push_back({column.kind(), column.bits().data(), nullptr});
    } else {
      columns.push_back({column.kind(), nullptr, column.values().data()});
    }
  }
  // Rows in tiles whose hashes and words stay in the nearest cache while every column passes.
  constexpr std::size_t kTileRows = 1024;
  std::vector<std::uint64_t> hashes(rows);
  RowHasher hasher(std::min(rows, kTileRows));
  for (std::size_t first = 0; first < rows; first += kTileRows) {
    const std::size_t n = std::min(rows - first, kTileRows);
    hasher.start(std::span(hashes).subspan(first, n));
    for (const Source& column : columns) {
      if (column.bits != nullptr) {
        hasher.add_bits(column.kind, column.bits, first);
      } else {
        hasher.add(column.kind, column.values + first);
      }
    }
    hasher.finish();
  }
  aggregate(hashes);
}

void Solution::aggregate(std::span<const std::uint64_t> row_hashes) {
  if (samples_->empty()) return;
  const std::size_t rows = num_rows();
  TESSARO_CHECK(row_hashes.size() == rows, "folding rows with a hash for another number of rows");
  // Each column's values where they lie, found once, at the first two rows of one hash (rows of
  // distinct hashes are never compared): the rows compared touch nothing else.
  std::vector<ColumnReader> columns;
  const auto same_row = [&](std::size_t a, std::size_t b) {
    if (columns.empty()) {
      columns.reserve(samples_->size());
      for (const auto& entry : *samples_) columns.push_back(entry.second.reader());
    }
    for (const ColumnReader& column : columns) {
      if (!column.same_value(a, b)) return false;
    }
    return true;
  };

  // Open addressing over row numbers; each row finds the first row equal to it. The summed counts
  // go to a list of their own, so that a sum past 2^64 - 1, an input no count holds, leaves the
  // solution as it was.
  std::size_t capacity = 16;
  while (capacity < 2 * rows) capacity *= 2;
  constexpr std::size_t kEmpty = SIZE_MAX;
  std::vector<std::size_t> table(capacity, kEmpty);
  std::vector<bool> keep(rows, true);
  std::vector<std::uint64_t> counts;  // a copy of counts_ from the first repeated row on
  for (std::size_t i = 0; i < rows; ++i) {
    const std::uint64_t hash = row_hashes[i];
    std::size_t slot = hash & (capacity - 1);  // keyed hashes: every bit is as good as any
    while (true) {
      const std::size_t j = table[slot];
      if (j == kEmpty) {
        table[slot] = i;
        break;
      }
      if (row_hashes[j] == hash && same_row(i, j)) {
        if (counts.empty()) counts = counts_;
        std::uint64_t sum = 0;
        if (__builtin_add_overflow(counts[j], counts[i], &sum)) {
          throw TessaroError(ErrorKind::Computation, "the counts of the sample at row " + std::to_string(j) +
                                                         " add past 18446744073709551615: " +
                                                         std::to_string(counts[j]) + " + " + std::to_string(counts[i]));
        }
        counts[j] = sum;
        keep[i] = false;
        break;
      }
      slot = (slot + 1) & (capacity - 1);
    }
  }
  if (counts.empty()) return;
  counts_ = std::move(counts);
  keep_rows(keep);
}

Solution Solution::merge_many(std::span<const Solution* const> solutions, const Model* model) {
  if (solutions.empty()) return Solution(Sense::Minimize);
  Solution out = *solutions.front();
  const auto sorted_names = [](const Solution& s) {
    std::vector<std::string> names = s.variable_names();
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> names = sorted_names(out);
  for (const Solution* s : solutions.subspan(1)) {
    if (s->sense_ != out.sense_) {
      throw TessaroError(ErrorKind::UnsupportedOperation, "solutions with different sense cannot be merged.");
    }
    if (sorted_names(*s) != names) {
      throw TessaroError(ErrorKind::UnsupportedOperation, "solutions with different variables cannot be merged.");
    }
    Columns& columns = out.samples_.write();
    for (const auto& [name, column] : *s->samples_) {
      Column& target = columns.find(name)->second;
      if (target.kind() != column.kind()) throw TessaroError(ErrorKind::Dtype, kind_name(column.kind()));
      target.append_values(column);
    }
    // A result name stays only when every solution has it, so no list falls short of the rows.
    out.constraints_.join(s->constraints_);
    out.variable_bounds_.join(s->variable_bounds_);
    out.counts_.insert(out.counts_.end(), s->counts_.begin(), s->counts_.end());
    const auto join_list = [](auto& into, const auto& from) {
      if (!from) {
        into.reset();
      } else if (into) {
        into->insert(into->end(), from->begin(), from->end());
      }
    };
    join_list(out.raw_energies_, s->raw_energies_);
    join_list(out.obj_values_, s->obj_values_);
    join_list(out.feasible_, s->feasible_);
    if (!s->timing_) {
      out.timing_.reset();
    } else if (out.timing_) {
      Timing& t = *out.timing_;
      t.start = std::min(t.start, s->timing_->start);
      t.end = std::max(t.end, s->timing_->end);
      if (s->timing_->qpu) t.qpu = t.qpu ? *t.qpu + *s->timing_->qpu : *s->timing_->qpu;
    }
  }
  out.aggregate();
  if (model != nullptr) return model->evaluate_solution(out);
  return out;
}

}  // namespace tessaro_core::solution

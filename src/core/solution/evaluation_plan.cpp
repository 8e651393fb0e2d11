#include "core/solution/evaluation_plan.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "util/bits.hpp"
#include "util/parallel.hpp"
#include "core/solution/dense_sample.hpp"
#include "error/error.hpp"

namespace tessaro_core::solution {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

namespace {

constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

struct EvaluationPlan::Scratch {
  const BlockKernel* kernel;
  std::vector<double> x;    // the block's values, slot after slot
  std::vector<double> out;  // one expression's values on the block
};

EvaluationPlan::EvaluationPlan(const Environment& env, const Solution& solution, std::size_t start, std::size_t end,
                               std::span<const BlockKernel> kernels)
    : kernels_(kernels),
      start_(start),
      end_(end),
      by_id_(static_cast<std::size_t>(env.next_id())),
      slot_of_(by_id_.size(), kNoSlot) {
  // The name whose column gives each variable's values, in environment order (null: NaN).
  std::vector<const std::string*> names;
  names.reserve(env.num_variables());
  std::size_t shortest = std::numeric_limits<std::size_t>::max();
  auto next_column = solution.columns().begin();
  for (const auto& [id, variable] : env.vars()) {
    const std::string* name = value_source_name(env, variable);
    names.push_back(name);
    Source& source = by_id_[id];
    if (name == nullptr) {
      source.kind = SourceKind::NaN;
      continue;
    }
    const Column* column = solution.find_column(*name, next_column);
    if (column == nullptr || column->size() <= start) {
      column = &SampleView(solution, start).column_at(*name);  // the fill's error
    }
    source.column = column;
    source.kind = variable.vtype == Vtype::InvertedBinary ? SourceKind::Inverted : SourceKind::Column;
    shortest = std::min(shortest, column->size());
  }
  if (shortest < end) {
    // The row-by-row fill would fail at row `shortest`, at the first variable whose column ends there.
    try {
      const SampleView view(solution, shortest);
      for (const std::string* name : names) {
        if (name != nullptr) view.index_at(*name);
      }
    } catch (...) {
      later_row_error_ = std::current_exception();
    }
  }
}

std::uint32_t EvaluationPlan::new_slot(VarId id) {
  const auto slot = static_cast<std::uint32_t>(slots_.size());
  const Source& source = by_id_[id];
  slots_.push_back(source);
  switch (source.kind) {
    case SourceKind::Column: column_slots_.push_back(slot); break;
    case SourceKind::Inverted: inverted_slots_.push_back(slot); break;
    case SourceKind::Zero:
    case SourceKind::NaN: constant_slots_.push_back(slot); break;
  }
  slot_of_[id] = slot;
  return slot;
}

CompiledExpression EvaluationPlan::compile(const Expression& expression) {
  const std::size_t length = by_id_.size();
  const auto use = [&](VarId id) {
    if (id >= length) [[unlikely]] throw Expression::sample_too_short(id, length);
    const std::uint32_t slot = slot_of_[id];
    return slot != kNoSlot ? slot : new_slot(id);
  };
  CompiledExpression out;
  out.offset = expression.offset();
  const auto& linear = expression.linear_store().terms();
  out.linear_slots.reserve(linear.size());
  out.linear_biases.reserve(linear.size());
  for (const term::OneVarTerm& term : linear) {
    out.linear_slots.push_back(use(term.idx));
    out.linear_biases.push_back(term.bias);
  }
  if (const auto& quadratic = expression.quadratic_store()) {
    // Sized first, then filled in one pass.
    std::size_t rows = 0;
    std::size_t entries = 0;
    for (const term::TwoVarTerm& row : quadratic->rows()) {
      const std::size_t size = row.neighborhood.terms().size();
      rows += size != 0 ? 1 : 0;
      entries += size;
    }
    out.row_slots.resize(rows);
    out.row_ends.resize(rows);
    out.column_slots.resize(entries);
    out.quadratic_biases.resize(entries);
    std::uint32_t* row_slot = out.row_slots.data();
    std::size_t* row_end = out.row_ends.data();
    std::uint32_t* const column_slots = out.column_slots.data();
    double* const biases = out.quadratic_biases.data();
    std::size_t entry = 0;
    for (const term::TwoVarTerm& row : quadratic->rows()) {
      const auto& columns = row.neighborhood.terms();
      if (columns.empty()) continue;
      *row_slot++ = use(row.idx);
      const term::OneVarTerm* column = columns.data();
      for (const std::size_t end = entry + columns.size(); entry < end; ++entry, ++column) {
        column_slots[entry] = use(column->idx);
        biases[entry] = column->bias;
      }
      *row_end++ = entry;
    }
  }
  if (const auto& higher_order = expression.higher_order_store()) {
    for (const auto& [key, bias] : *higher_order) {
      for (VarId id : key) out.term_slots.push_back(use(id));
      out.term_ends.push_back(out.term_slots.size());
      out.higher_order_biases.push_back(bias);
    }
  }
  return out;
}

void EvaluationPlan::add_values(const Expression& expression, double* values) {
  Output output;
  output.expression = compile(expression);
  output.values = values;
  outputs_.push_back(std::move(output));
}

void EvaluationPlan::add_constraint(const Constraint& constraint, std::uint8_t* flags) {
  Output output;
  output.expression = compile(constraint.lhs());
  output.comparator = constraint.comparator();
  output.rhs = constraint.rhs();
  output.flags = flags;
  outputs_.push_back(std::move(output));
}

void EvaluationPlan::add_bounds(const Column& column, const Bounds& bounds, std::uint8_t* flags) {
  bounds_.push_back(BoundCheck{&column, bounds, flags});
}

void EvaluationPlan::emit(const Output& output, const double* values, std::size_t first, std::size_t count) const {
  if (output.values != nullptr) {
    double* out = output.values + first;
    for (std::size_t i = 0; i < count; ++i) out[i] = Expression::one_nan(values[i]);
    return;
  }
  std::uint8_t* flags = output.flags + first;
  const double rhs = output.rhs;
  switch (output.comparator) {
    case Comparator::Eq:
      for (std::size_t i = 0; i < count; ++i) flags[i] = values[i] == rhs;
      break;
    case Comparator::Le:
      for (std::size_t i = 0; i < count; ++i) flags[i] = values[i] <= rhs;
      break;
    case Comparator::Ge:
      for (std::size_t i = 0; i < count; ++i) flags[i] = values[i] >= rhs;
      break;
  }
}

namespace {

// Whether each value lies within the bounds; an Unbounded side compares with nothing.
void check_bounds(const double* values, const Bounds& bounds, std::uint8_t* flags, std::size_t count) {
  const bool low = bounds.lower.is_bounded();
  const bool high = bounds.upper.is_bounded();
  const double lower = bounds.lower.value();
  const double upper = bounds.upper.value();
  if (low && high) {
    for (std::size_t i = 0; i < count; ++i) flags[i] = (values[i] >= lower) & (values[i] <= upper);
  } else if (low) {
    for (std::size_t i = 0; i < count; ++i) flags[i] = values[i] >= lower;
  } else if (high) {
    for (std::size_t i = 0; i < count; ++i) flags[i] = values[i] <= upper;
  } else {
    std::memset(flags, 1, count);
  }
}

}  // namespace

void EvaluationPlan::run_block(Scratch& scratch, std::size_t first, std::size_t count, std::uint8_t* feasible) const {
  // The rows of the block, each variable's in a run of its own (zeros after the rows of a partial
  // block); the constant slots keep what they were given. Packed columns are read from their bits
  // here, a block at a time, never made into doubles whole.
  const std::size_t block = scratch.kernel->block;
  const std::size_t row = start_ + first;
  for (std::uint32_t s : column_slots_) {
    double* values = scratch.x.data() + std::size_t{s} * block;
    slots_[s].column->read(row, count, values);
    std::fill(values + count, values + block, 0.0);
  }
  for (std::uint32_t s : inverted_slots_) {
    double* values = scratch.x.data() + std::size_t{s} * block;
    slots_[s].column->read(row, count, values);
    for (std::size_t i = 0; i < count; ++i) values[i] = 1.0 - values[i];
    std::fill(values + count, values + block, 0.0);
  }
  for (const Output& output : outputs_) {
    scratch.kernel->run(output.expression, scratch.x.data(), scratch.out.data());
    emit(output, scratch.out.data(), first, count);
  }
  for (const BoundCheck& check : bounds_) {
    const Column& column = *check.column;
    std::uint8_t* flags = check.flags + first;
    if (!column.packed()) {
      check_bounds(column.values().data() + row, check.bounds, flags, count);
      continue;
    }
    // A packed column holds two values, each checked once; a row's flag is its bit's.
    const double two[2] = {column.bit_value(false), column.bit_value(true)};
    std::uint8_t within[2];
    check_bounds(two, check.bounds, within, 2);
    if (within[0] == within[1]) {
      std::memset(flags, within[0], count);
    } else {
      const std::uint64_t* bits = column.bits().data();
      for (std::size_t i = 0; i < count; ++i) flags[i] = within[tessaro_util::word_bit(bits, row + i) ? 1 : 0];
    }
  }
  if (feasible != nullptr) {
    std::uint8_t* ok = feasible + first;
    std::memset(ok, 1, count);
    const auto fold = [&](const std::uint8_t* flags) {
      for (std::size_t i = 0; i < count; ++i) ok[i] &= flags[first + i];
    };
    for (const Output& output : outputs_) {
      if (output.flags != nullptr) fold(output.flags);
    }
    for (const BoundCheck& check : bounds_) fold(check.flags);
  }
}

void EvaluationPlan::run(std::uint8_t* feasible) const {
  if (later_row_error_) std::rethrow_exception(later_row_error_);
  const BlockKernel& widest = kernels_.front();
  const std::size_t block = widest.block;
  const std::size_t rows = this->rows();
  const std::size_t full = rows / block;

  const auto fresh = [&](const BlockKernel& kernel) {
    const std::size_t size = kernel.block;
    Scratch scratch{&kernel, std::vector<double>(slots_.size() * size), std::vector<double>(size)};
    for (std::uint32_t s : constant_slots_) {
      const double value = slots_[s].kind == SourceKind::NaN ? kNaN : 0.0;
      std::fill_n(scratch.x.begin() + static_cast<std::ptrdiff_t>(std::size_t{s} * size), size, value);
    }
    return scratch;
  };
  if (full > 0) {
    double cost = static_cast<double>(slots_.size() + bounds_.size() + 1);
    for (const Output& output : outputs_) cost += static_cast<double>(output.expression.cost());
    const std::size_t workers = tessaro_util::workers_for(full, cost * static_cast<double>(full * block));
    std::vector<Scratch> scratch;
    scratch.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) scratch.push_back(fresh(widest));
    tessaro_util::run_tasks(full, workers, [&](std::size_t task, std::size_t worker) {
      run_block(scratch[worker], task * block, block, feasible);
    });
  }
  if (const std::size_t rest = rows - full * block; rest > 0) {
    // The last rows in one block of the narrowest kernel that holds them: a few rows of a large
    // model fill no more than their vector's width for each variable.
    Scratch scratch = fresh(kernel_for(kernels_, rest));
    run_block(scratch, full * block, rest, feasible);
  }
}

std::vector<std::vector<bool>> to_bools(const std::vector<std::vector<std::uint8_t>>& lists) {
  std::vector<std::vector<bool>> out;
  out.reserve(lists.size());
  double work = 0.0;
  for (const auto& flags : lists) {
    out.emplace_back(flags.size());
    work += static_cast<double>(flags.size());
  }
  tessaro_util::run_tasks(lists.size(), tessaro_util::workers_for(lists.size(), work), [&](std::size_t k, std::size_t) {
    const std::vector<std::uint8_t>& flags = lists[k];
    std::vector<bool>& bools = out[k];
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (flags[i]) bools[i] = true;
    }
  });
  return out;
}

}  // namespace tessaro_core::solution

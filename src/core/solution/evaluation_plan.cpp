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
// Fewer rows than a block over this go one at a time.
constexpr std::size_t kFewRows = 8;

}  // namespace

struct EvaluationPlan::Scratch {
  const BlockKernel* kernel;
  std::vector<double> x;    // the block's values, slot after slot
  std::vector<double> out;  // one expression's values on the block
};

EvaluationPlan::EvaluationPlan(const Environment& env, const Solution& solution, std::size_t start, std::size_t end,
                               const BlockKernel& kernel)
    : kernel_(kernel),
      start_(start),
      end_(end),
      by_id_(static_cast<std::size_t>(env.next_id())),
      slot_of_(by_id_.size(), kNoSlot) {
  // The name whose column gives each variable's values, in environment order (null: NaN).
  std::vector<const std::string*> names;
  names.reserve(env.num_variables());
  std::size_t shortest = std::numeric_limits<std::size_t>::max();
  for (const auto& [id, variable] : env.vars()) {
    const std::string* name = value_source_name(env, variable);
    names.push_back(name);
    Source& source = by_id_[id];
    if (name == nullptr) {
      source.kind = SourceKind::NaN;
      continue;
    }
    const Column& column = SampleView(solution, start).column_at(*name);  // the fill's error, if any
    source.column = &column;
    source.kind = variable.vtype == Vtype::InvertedBinary ? SourceKind::Inverted : SourceKind::Column;
    shortest = std::min(shortest, column.size());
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

std::uint32_t EvaluationPlan::slot(VarId id) {
  std::uint32_t& slot = slot_of_[id];
  if (slot == kNoSlot) {
    slot = static_cast<std::uint32_t>(slots_.size());
    const Source& source = by_id_[id];
    slots_.push_back(source);
    switch (source.kind) {
      case SourceKind::Column: column_slots_.push_back(slot); break;
      case SourceKind::Inverted: inverted_slots_.push_back(slot); break;
      case SourceKind::Zero:
      case SourceKind::NaN: constant_slots_.push_back(slot); break;
    }
  }
  return slot;
}

CompiledExpression EvaluationPlan::compile(const Expression& expression) {
  const std::size_t length = by_id_.size();
  const auto use = [&](VarId id) {
    if (id >= length) throw Expression::sample_too_short(id, length);
    return slot(id);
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
    for (const term::TwoVarTerm& row : quadratic->rows()) {
      if (row.neighborhood.empty()) continue;
      out.row_slots.push_back(use(row.idx));
      for (const term::OneVarTerm& column : row.neighborhood.terms()) {
        out.column_slots.push_back(use(column.idx));
        out.quadratic_biases.push_back(column.bias);
      }
      out.row_ends.push_back(out.column_slots.size());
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
  const std::size_t block = kernel_.block;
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
    for (std::size_t w = 0; w < workers; ++w) scratch.push_back(fresh(kernel_));
    tessaro_util::run_tasks(full, workers, [&](std::size_t task, std::size_t worker) {
      run_block(scratch[worker], task * block, block, feasible);
    });
  }
  const std::size_t rest = rows - full * block;
  if (rest * kFewRows >= block) {
    // The last rows padded to a block.
    Scratch scratch = fresh(kernel_);
    run_block(scratch, full * block, rest, feasible);
  } else if (rest > 0) {
    // A few rows one at a time, so that one row of a large model needs no block of every variable.
    Scratch scratch = fresh(block_kernels().back());
    for (std::size_t r = full * block; r < rows; ++r) run_block(scratch, r, 1, feasible);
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

/*
 * Evaluates expressions, constraint comparisons and bound checks over a range of solution rows,
 * one block at a time. The constructor ties each variable id to a source of values and picks the
 * stored or the compiled road. The add methods queue work: the road's expressions and outputs_
 * grow in step, so the n-th expression belongs to the n-th output. run() then fills a block of
 * variable values, has a kernel compute each expression on it, and turns the results into values
 * or flags. Columns, stored expressions and output arrays are held by pointer, so they must stay
 * in place until run() returns.
 */
#include "core/solution/evaluation_plan.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

#include "util/bits.hpp"
#include "util/parallel.hpp"
#include "core/solution/dense_sample.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"

namespace tessaro_core::solution {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

namespace {

constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Working memory of one worker. Both buffers are sized by this kernel's block, so a scratch goes
// only with the kernel it was made for.
struct EvaluationPlan::Scratch {
  const BlockKernel* kernel;
  // The block's values, slot after slot (id after id on the stored road; only the used ids' are
  // written).
  std::unique_ptr<double[]> x;
  // A whole block long even when fewer rows are wanted, because the kernel writes out[0 .. block)
  // regardless.
  std::vector<double> out;  // one expression's values on the block
};

namespace {

// With a block of 8, ByRows reads the stores for 8 rows and compiles for 9.
bool takes_stores(EvaluationPlan::Road road, std::size_t rows, std::size_t block) {
  switch (road) {
    case EvaluationPlan::Road::ByRows: return rows <= block;
    case EvaluationPlan::Road::Stored:
      // Only a caller that asks for Stored by name can fail here; ByRows falls back to compiled
      // lists instead.
      TESSARO_CHECK(rows <= block, "the stored road of evaluation for rows past one block");
      return true;
    case EvaluationPlan::Road::Compiled: break;
  }
  return false;
}

}  // namespace

// Returns the largest size_t when no variable reads a column, so the constructor then sees no
// column that ends early. Ids that no variable holds are not visited and keep the default Zero
// source.
template <class Walk>
std::size_t EvaluationPlan::read_sources(const Environment& env, const Solution& solution, std::size_t start,
                                         Walk next, Walk last) {
  std::size_t shortest = std::numeric_limits<std::size_t>::max();
  bool in_order = true;
  for (const auto& [id, variable] : env.vars()) {
    const std::string* name = value_source_name(env, variable);
    Source& source = by_id_[id];
    if (name == nullptr) {
      source.kind = SourceKind::NaN;
      // A variable without a column breaks the one-to-one match of columns and variables.
      in_order = false;
      continue;
    }
    bool at_next = false;
    const Column* column = solution.find_column(*name, next, last, at_next);
    // Once false this stays false. An inverted binary reads its partner's column, so it has none
    // of its own to match.
    in_order = in_order && at_next && variable.vtype != Vtype::InvertedBinary;
    // A missing column counts as length 0 and so takes the error branch below for any `start`,
    // before `column` is dereferenced.
    const std::size_t size = column != nullptr ? column->size() : 0;
    if (size <= start) {
      column = &SampleView(solution, start).column_at(*name);  // the fill's error
    }
    source.column = column->reader();
    source.kind = variable.vtype == Vtype::InvertedBinary ? SourceKind::Inverted : SourceKind::Column;
    shortest = std::min(shortest, size);
  }
  // Provisional: it shows that each variable met its column in turn, not that no columns are left
  // over. The constructor adds the comparison of the counts.
  columns_follow_variables_ = in_order;
  return shortest;
}

// Errors of the first row leave the constructor at once, while those of later rows are only
// stored. That lets errors of the expressions, which the add methods throw, come in between, as
// they do when evaluating row by row.
EvaluationPlan::EvaluationPlan(const Environment& env, const Solution& solution, std::size_t start, std::size_t end,
                               std::span<const BlockKernel> kernels, Road road)
    : kernels_(kernels),
      start_(start),
      end_(end),
      by_id_(static_cast<std::size_t>(env.next_id())),
      road_(StoredRoad{}) {
  // road_ starts as the stored road and is replaced here if the rows don't suit it. The resize
  // fills slot_of with zeros, which mean that no id has a slot yet.
  if (!takes_stores(road, end - start, kernels.front().block)) {
    road_.emplace<CompiledRoad>().slot_of.resize(by_id_.size());
  }
  const std::size_t shortest = solution.columns().walk(
      [&](auto first, auto last) { return read_sources(env, solution, start, first, last); });
  // Each variable's column came next, one each: the columns follow the variables when there are no others.
  columns_follow_variables_ = columns_follow_variables_ && env.num_variables() == solution.num_columns();
  // For the rows 0 to 100 and columns of lengths 100 and 40, `shortest` is 40, and row 40 is the
  // first that can't be filled.
  if (shortest < end) {
    // The row-by-row fill would fail at row `shortest`, at the first variable whose column ends there.
    try {
      const SampleView view(solution, shortest);
      for (const auto& entry : env.vars()) {
        if (const std::string* name = value_source_name(env, entry.second)) view.index_at(*name);
      }
    } catch (const tessaro_error::TessaroError&) {
      // Kept for run() to rethrow. It stays null if the loop above raises nothing.
      later_row_error_ = std::current_exception();
    }
  }
}

// The id must not have a slot yet, or it would get a second run of values. The third id used gets
// slot 2 and is stored as 3, so that 0 stays free to mean unused. Only the road passed in changes.
std::uint32_t EvaluationPlan::new_slot(CompiledRoad& road, VarId id) const {
  const auto slot = static_cast<std::uint32_t>(road.slots.size());
  const Source& source = by_id_[id];
  road.slots.push_back(source);
  const bool constant = source.kind == SourceKind::Zero || source.kind == SourceKind::NaN;
  (constant ? road.constant_slots : road.read_slots).push_back(slot);
  road.slot_of[id] = slot + 1;
  return slot;
}

// With count 3 and block 8, a column source gives three values and five zeros. A constant source
// ignores `row` and `count`, which is why run_on may pass 0 for both.
void EvaluationPlan::put_values(const Source& source, std::size_t row, std::size_t count, std::size_t block,
                                double* values) {
  switch (source.kind) {
    // The constant cases return instead of breaking, since the zero fill after the switch would
    // overwrite a NaN run.
    case SourceKind::Zero: std::fill_n(values, block, 0.0); return;
    case SourceKind::NaN: std::fill_n(values, block, kNaN); return;
    case SourceKind::Column: source.column.read(row, count, values); break;
    case SourceKind::Inverted:
      source.column.read(row, count, values);
      for (std::size_t i = 0; i < count; ++i) values[i] = 1.0 - values[i];
      break;
  }
  // Kernels compute on whole blocks and the buffer starts uninitialised, so the unused tail needs
  // defined values. emit() stops at the row count and drops the results for them.
  std::fill(values + count, values + block, 0.0);
}

// If reading or compiling throws, nothing is appended, and the expressions still match outputs_
// one for one.
void EvaluationPlan::take(const Expression& expression) {
  if (auto* stored = std::get_if<StoredRoad>(&road_)) {
    stored->expressions.push_back(read_stores(*stored, expression));
  } else {
    CompiledRoad& compiled = std::get<CompiledRoad>(road_);
    compiled.expressions.push_back(compile(compiled, expression));
  }
}

// Copies no terms: the result points into the expression's stores, so the expression must neither
// change nor go away before run().
StoredExpression EvaluationPlan::read_stores(StoredRoad& road, const Expression& expression) const {
  StoredExpression out;
  out.offset = expression.offset();
  out.linear = expression.linear_store().terms();
  if (const auto& quadratic = expression.quadratic_store()) {
    const auto& rows = quadratic->rows();
    // The address of the first row may only be taken when there is one.
    if (!rows.empty()) out.rows = std::span<const term::TwoVarTerm>(&rows[0], rows.size());
  }
  if (const auto& higher_order = expression.higher_order_store()) out.higher_order = &*higher_order;
  // The largest id, from the last of each ascending list: a row's columns lie past its id.
  std::size_t ids = out.linear.size();
  // With no variables at all, the starting 0 still passes the range test below; mark() then finds
  // no id in a constant expression and throws nothing.
  std::uint32_t highest = out.linear.empty() ? 0 : out.linear.back().idx;
  for (const term::TwoVarTerm& row : out.rows) {
    const auto& columns = row.neighborhood.terms();
    if (columns.empty()) continue;
    // The row's own id counts once beside its columns: two linear terms and one row of three
    // columns make 2 + 1 + 3 = 6 ids.
    ids += 1 + columns.size();
    highest = std::max(highest, columns[columns.size() - 1].idx);
  }
  if (out.higher_order != nullptr) {
    for (const auto& entry : *out.higher_order) {
      ids += entry.first.size();
      // Relies on each key holding at least one id, with the largest last.
      highest = std::max(highest, entry.first.back());
    }
  }
  if (highest >= by_id_.size()) [[unlikely]] {
    std::vector<std::uint8_t> used(by_id_.size());
    mark(out, used);  // throws at the first id past the sample, in the order of evaluation
  }
  // Summed over all expressions added; run_on weighs the total against reading each variable's
  // values.
  road.ids += ids;
  return out;
}

// `used` must be as long as by_id_. The walk goes through linear terms, then each row's id and its
// columns, then higher-order keys, which is the order compile() uses, so both report the same
// first bad id.
void EvaluationPlan::mark(const StoredExpression& expression, std::vector<std::uint8_t>& used) const {
  const std::size_t length = by_id_.size();
  const auto use = [&](VarId id) {
    if (id >= length) [[unlikely]] throw Expression::sample_too_short(id, length);
    used[id] = 1;
  };
  for (const term::OneVarTerm& term : expression.linear) use(term.idx);
  for (const term::TwoVarTerm& row : expression.rows) {
    const auto& columns = row.neighborhood.terms();
    // The id of a row without entries is neither checked nor marked, just as compile() passes it
    // over.
    if (columns.empty()) continue;
    use(row.idx);
    for (const term::OneVarTerm& column : columns) use(column.idx);
  }
  if (expression.higher_order != nullptr) {
    for (const auto& entry : *expression.higher_order) {
      for (VarId id : entry.first) use(id);
    }
  }
}

// Slots are handed out at first use and shared by all expressions of the road. Ids 7, 2, 7 become
// slots 0, 1, 0, so a variable is read once per block however many terms use it.
CompiledExpression EvaluationPlan::compile(CompiledRoad& road, const Expression& expression) const {
  const std::size_t length = by_id_.size();
  const auto use = [&](VarId id) {
    if (id >= length) [[unlikely]] throw Expression::sample_too_short(id, length);
    const std::uint32_t slot = road.slot_of[id];
    return slot != 0 ? slot - 1 : new_slot(road, id);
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
    // Resized rather than reserved, because the loop below writes through raw pointers. They stay
    // valid as these lists don't grow again.
    out.row_slots.resize(rows);
    out.row_ends.resize(rows);
    out.column_slots.resize(entries);
    out.quadratic_biases.resize(entries);
    std::uint32_t* row_slot = out.row_slots.data();
    std::size_t* row_end = out.row_ends.data();
    std::uint32_t* const column_slots = out.column_slots.data();
    double* const biases = out.quadratic_biases.data();
    // Runs on across rows: rows of 2, 0 and 3 entries give row_ends 2 and 5.
    std::size_t entry = 0;
    for (const term::TwoVarTerm& row : quadratic->rows()) {
      const auto& columns = row.neighborhood.terms();
      // Must skip the same rows as the counting pass, or the writes would not fit the sizes set
      // above. Skipping before use() also keeps the row's id from taking a slot.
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
    // Keys of three and four ids give term_ends 3 and 7; a term's ids begin where the previous
    // term's end.
    for (const auto& [key, bias] : *higher_order) {
      for (VarId id : key) out.term_slots.push_back(use(id));
      out.term_ends.push_back(out.term_slots.size());
      out.higher_order_biases.push_back(bias);
    }
  }
  return out;
}

void EvaluationPlan::reserve(std::size_t outputs) {
  outputs_.reserve(outputs);
  std::visit([&](auto& road) { road.expressions.reserve(outputs); }, road_);
}

void EvaluationPlan::room_for_output() {
  // Doubled, not one more: growing by one would copy every output before it at each addition.
  if (outputs_.size() == outputs_.capacity()) reserve(std::max<std::size_t>(1, 2 * outputs_.size()));
}

void EvaluationPlan::add_values(const Expression& expression, double* values) {
  room_for_output();
  take(expression);
  // `flags` stays null, which keeps this output out of the feasibility fold.
  outputs_.push_back(Output{values});
}

// The left side goes to the kernels as a plain expression; the comparator and right side are
// copied into the output for emit(). The null `values` marks it as a comparison.
void EvaluationPlan::add_constraint(const Constraint& constraint, std::uint8_t* flags) {
  room_for_output();
  take(constraint.lhs());
  outputs_.push_back(Output{nullptr, constraint.comparator(), constraint.rhs(), flags});
}

namespace {
void check_bounds(const double* values, const Bounds& bounds, std::uint8_t* flags, std::size_t count);
}  // namespace

// The outcome for the last kind and bounds is remembered, so a run of like columns tests its two
// values once. If a kind's values are 0 and 1, bounds of 0 to 1 return false, while bounds of 1 to
// 1 queue a check.
bool EvaluationPlan::add_bounds_of(const Column& column, const Bounds& bounds, std::uint8_t* flags) {
  // A packed column whose two values both lie within the bounds passes on every row: no block
  // checks it (nor folds its flags into feasibility).
  if (column.packed()) {
    if (!packed_within_ || packed_within_->kind != column.kind() || !(packed_within_->bounds == bounds)) {
      const double two[2] = {column.bit_value(false), column.bit_value(true)};
      std::uint8_t within[2];
      check_bounds(two, bounds, within, 2);
      packed_within_ = PackedWithin{column.kind(), bounds, within[0] != 0 && within[1] != 0};
    }
    if (packed_within_->within) return false;
  }
  // Keeps the column's address, not its values; they are read during run().
  bounds_.push_back(BoundCheck{&column, bounds, flags});
  return true;
}

void EvaluationPlan::emit(const Output& output, const double* values, std::size_t first, std::size_t count) const {
  if (output.values != nullptr) {
    double* out = output.values + first;
    for (std::size_t i = 0; i < count; ++i) out[i] = Expression::one_nan(values[i]);
    return;
  }
  std::uint8_t* flags = output.flags + first;
  const double rhs = output.rhs;
  // The comparator is chosen once per block, outside the loops, so each loop does a single kind of
  // comparison.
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
    // Both comparisons yield 0 or 1, so the bitwise AND gives the same flag as a logical one,
    // without a branch for each value.
    for (std::size_t i = 0; i < count; ++i) flags[i] = (values[i] >= lower) & (values[i] <= upper);
  } else if (low) {
    for (std::size_t i = 0; i < count; ++i) flags[i] = values[i] >= lower;
  } else if (high) {
    for (std::size_t i = 0; i < count; ++i) flags[i] = values[i] <= upper;
  } else {
    // No comparison is made, so even NaN passes here.
    std::memset(flags, 1, count);
  }
}

}  // namespace

// An empty `used` means that each id is read. Otherwise the runs of unmarked ids stay
// uninitialised, which is fine because no expression of the road refers to them.
void EvaluationPlan::fill_block(const StoredRoad& road, std::size_t row, std::size_t count, std::size_t block,
                                double* x) const {
  if (block == 1) {
    // One row, a value a variable: put_values's, without its runs.
    for (std::size_t id = 0; id < by_id_.size(); ++id) {
      if (!road.used.empty() && !road.used[id]) continue;
      const Source& source = by_id_[id];
      double value = source.kind == SourceKind::NaN ? kNaN : 0.0;
      if (source.kind == SourceKind::Column || source.kind == SourceKind::Inverted) {
        source.column.read(row, 1, &value);
        if (source.kind == SourceKind::Inverted) value = 1.0 - value;
      }
      x[id] = value;
    }
    return;
  }
  for (std::size_t id = 0; id < by_id_.size(); ++id) {
    if (road.used.empty() || road.used[id]) put_values(by_id_[id], row, count, block, x + id * block);
  }
}

// Constant slots are left out because run_on writes them once when it makes the scratch, and no
// block overwrites them.
void EvaluationPlan::fill_block(const CompiledRoad& road, std::size_t row, std::size_t count, std::size_t block,
                                double* x) const {
  for (std::uint32_t s : road.read_slots) put_values(road.slots[s], row, count, block, x + std::size_t{s} * block);
}

// Runs on several threads at once. It writes only to its own scratch and to the rows [first, first
// + count) of the outputs, so blocks don't touch each other's results.
template <class Taken>
void EvaluationPlan::run_block(const Taken& road, Scratch& scratch, std::size_t first, std::size_t count,
                               std::uint8_t* feasible) const {
  // Packed columns are read from their bits here, a block at a time, never made into doubles whole.
  const std::size_t row = start_ + first;
  // `row` counts in the solution and `first` in the outputs: with start_ 100 and first 16, row 116
  // is read and index 16 is written.
  double* const x = scratch.x.get();
  fill_block(road, row, count, scratch.kernel->block, x);
  // Advances once per output, relying on the two lists being in the same order.
  const auto* expression = road.expressions.data();
  for (const Output& output : outputs_) {
    if constexpr (std::is_same_v<Taken, StoredRoad>) {
      scratch.kernel->run_stored(*expression++, x, scratch.out.data());
    } else {
      scratch.kernel->run(*expression++, x, scratch.out.data());
    }
    emit(output, scratch.out.data(), first, count);
  }
  for (const BoundCheck& check : bounds_) {
    const Column& column = *check.column;
    std::uint8_t* flags = check.flags + first;
    if (!column.packed()) {
      // Plain columns are checked where they lie, without going through the scratch; they must
      // reach as far as the plan's last row.
      check_bounds(column.values().data() + row, check.bounds, flags, count);
      continue;
    }
    // A packed column holds two values, each checked once; a row's flag is its bit's.
    const double two[2] = {column.bit_value(false), column.bit_value(true)};
    std::uint8_t within[2];
    check_bounds(two, check.bounds, within, 2);
    // When both values agree the bits need not be read. This happens when both fail, or when only
    // the column's other value matters to nobody.
    if (within[0] == within[1]) {
      std::memset(flags, within[0], count);
    } else {
      const std::uint64_t* bits = column.bits().data();
      for (std::size_t i = 0; i < count; ++i) flags[i] = within[tessaro_util::word_bit(bits, row + i) ? 1 : 0];
    }
  }
  if (feasible != nullptr) {
    std::uint8_t* ok = feasible + first;
    // Starts at true, so a row without flags counts as feasible. This comes after the loops above
    // because it reads the flags they have just written for the block.
    std::memset(ok, 1, count);
    const auto fold = [&](const std::uint8_t* flags) {
      // Flags hold only 0 or 1, so the bitwise AND is a logical one.
      for (std::size_t i = 0; i < count; ++i) ok[i] &= flags[first + i];
    };
    for (const Output& output : outputs_) {
      if (output.flags != nullptr) fold(output.flags);
    }
    for (const BoundCheck& check : bounds_) fold(check.flags);
  }
}

// The stored error goes first, so no output is written when a later row can't be filled.
void EvaluationPlan::run(std::uint8_t* feasible) {
  if (later_row_error_) std::rethrow_exception(later_row_error_);
  std::visit([&](auto& road) { run_on(road, feasible); }, road_);
}

template <class Taken>
void EvaluationPlan::run_on(Taken& road, std::uint8_t* feasible) {
  constexpr bool stored = std::is_same_v<Taken, StoredRoad>;
  const BlockKernel& widest = kernels_.front();
  // With 1000 ids, vectors of 4 and blocks of 8, marking pays below 2000 counted ids, since 2000 *
  // 4 = 1000 * 8.
  if constexpr (stored) {
    // Reading every variable's values would cost more than the kernel's reads for the terms' ids
    // (a vector each): only the variables used are read.
    if (const BlockKernel& kernel = kernel_for(kernels_, rows()); road.ids * kernel.width < by_id_.size() * kernel.block) {
      road.used.assign(by_id_.size(), 0);
      // Can't throw for a bad id: read_stores checked the ids when each expression was added.
      for (const StoredExpression& expression : road.expressions) mark(expression, road.used);
    }
  }
  const std::size_t block = widest.block;
  const std::size_t rows = this->rows();
  // 20 rows in blocks of 8 make 2 full blocks and leave 4 rows for the end.
  const std::size_t full = rows / block;

  // Makes a scratch for one kernel, with a run for each id on the stored road and for each used
  // slot on the compiled one. Constants are written here, once per scratch.
  const auto fresh = [&](const BlockKernel& kernel) {
    const std::size_t size = kernel.block;
    std::size_t slots = by_id_.size();
    if constexpr (!stored) slots = road.slots.size();
    Scratch scratch{&kernel, std::make_unique_for_overwrite<double[]>(slots * size), std::vector<double>(size)};
    if constexpr (!stored) {
      for (std::uint32_t s : road.constant_slots) {
        put_values(road.slots[s], 0, 0, size, scratch.x.get() + std::size_t{s} * size);
      }
    }
    return scratch;
  };
  if (full > 0) {
    // The stored road takes one block at most: its one block runs on this thread.
    double cost = static_cast<double>(bounds_.size() + 1);
    // The estimate is per row: one unit for each slot read or bound checked, plus the arithmetic
    // of each expression. It is multiplied by the rows below to choose the number of workers.
    if constexpr (!stored) {
      cost += static_cast<double>(road.slots.size());
      for (const CompiledExpression& expression : road.expressions) cost += static_cast<double>(expression.cost());
    }
    const std::size_t workers = tessaro_util::workers_for(full, cost * static_cast<double>(full * block));
    std::vector<Scratch> scratch;
    scratch.reserve(workers);
    // All buffers are allocated on this thread before any task starts.
    for (std::size_t w = 0; w < workers; ++w) scratch.push_back(fresh(widest));
    // The scratch is picked by worker, not by task, so its buffers are reused from block to block.
    // Task 2 with blocks of 8 covers rows 16 to 23.
    tessaro_util::run_tasks(full, workers, [&](std::size_t task, std::size_t worker) {
      run_block(road, scratch[worker], task * block, block, feasible);
    });
  }
  if (const std::size_t rest = rows - full * block; rest > 0) {
    // The last rows in one block of the narrowest kernel that holds them: a few rows of a large
    // model fill no more than their vector's width for each variable.
    Scratch scratch = fresh(kernel_for(kernels_, rest));
    // The offset uses the widest kernel's block, which the full blocks were cut by, even if this
    // kernel's own block is smaller.
    run_block(road, scratch, full * block, rest, feasible);
  }
}

}  // namespace tessaro_core::solution

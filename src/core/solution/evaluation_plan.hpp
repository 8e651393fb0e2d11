// Evaluating expressions on many rows of a solution at once: made once per call, then run column
// by column over blocks of rows, the blocks spread over threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/constraint.hpp"
#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/solution/evaluation_kernel.hpp"
#include "core/solution/solution.hpp"

namespace tessaro_core::solution {

// Every value equals what Expression::evaluate_sample_quick gives on the dense sample that
// fill_dense_sample makes from the row: each sample is summed in the same order, whatever the
// block size, the vector width and the number of threads. Errors are those of the row-by-row
// evaluation, in its order: the fill of the first row, then each expression in the order added,
// then the first later row whose fill fails.
class EvaluationPlan {
 public:
  // How the expressions are read: on their stores (one block of rows at most), on lists compiled
  // once for all blocks, or as the rows decide (their stores for rows that fill one block of the
  // widest kernel at most). Every road gives the same bits and errors.
  enum class Road : std::uint8_t { ByRows, Stored, Compiled };

  // Finds, under the environment's read lock held by the caller, where each variable's values
  // come from for the rows [start, end) (start < end): the column of its name, 1 - the column of
  // its partner's name for an inverted binary (NaN when the partner is gone or unlinked), 0.0 at an
  // id no variable holds. A column missing (VariableNotExisting) or ending at or before `start`
  // (IndexOutOfBounds) fails here, at the first such variable in environment order. The rows go
  // in blocks of the first of `kernels` (a list ordered as block_kernels()), the rows after the
  // last whole block in one block of the kernel_for them. On the stored road (by the rows: rows
  // that fill at most one block) the expressions are evaluated on their stores themselves (the
  // block's values by variable id: every variable's, or only those the expressions use when their
  // terms are few); on the compiled road on lists compiled once for all their blocks. The stored
  // road takes one block of the widest kernel at most (a fault otherwise).
  EvaluationPlan(const Environment& env, const Solution& solution, std::size_t start, std::size_t end,
                 std::span<const BlockKernel> kernels = block_kernels(), Road road = Road::ByRows);

  std::size_t rows() const noexcept { return end_ - start_; }
  // Whether the solution's columns are, in their order, those of the environment's variables in its
  // order, one each (no inverted binary among them): the k-th column then belongs to the k-th
  // variable, found without comparing names again. Valid while the environment is unchanged.
  bool columns_follow_variables() const noexcept { return columns_follow_variables_; }

  // Room for `outputs` expressions and constraints in all, added without another allocation.
  void reserve(std::size_t outputs);
  // The values of `expression` go to values[0 .. rows()). IndexOutOfBounds "{id}, sample length is
  // {n}" for the first id, in the order of evaluation, at or past the environment's next id.
  void add_values(const Expression& expression, double* values);
  // Whether the left side of `constraint` compares true with its right side (exactly; NaN
  // satisfies nothing) goes to flags[0 .. rows()). Fails as add_values.
  void add_constraint(const Constraint& constraint, std::uint8_t* flags);
  // Whether each value of `column` lies within `bounds` (an Unbounded side passes everything, NaN
  // included) goes to flags[0 .. rows()), unless the column passes on every row without a look at
  // its values (a packed column whose two values lie within the bounds): then false is returned and
  // the flags are left as they are, for the caller to set true.
  bool add_bounds(const Column& column, const Bounds& bounds, std::uint8_t* flags) {
    // The common case, asked inline: a packed column of the kind and bounds met last, which passes.
    if (packed_within_ && packed_within_->within && column.packed() && packed_within_->kind == column.kind() &&
        packed_within_->bounds == bounds) {
      return false;
    }
    return add_bounds_of(column, bounds, flags);
  }

  // Evaluates everything added; with `feasible`, also the AND of all flags of each row (true when
  // there are none). Throws the error of the first later row whose fill fails, before any work.
  void run(std::uint8_t* feasible = nullptr);

 private:
  // Where the values of one variable id come from: a column of the solution, 1 - such a column,
  // or 0.0 or NaN on every row.
  enum class SourceKind : std::uint8_t { Zero, NaN, Column, Inverted };
  struct Source {
    ColumnReader column;
    SourceKind kind = SourceKind::Zero;
  };
  // Where the results of one expression or constraint go.
  struct Output {
    double* values = nullptr;  // the values themselves, or:
    Comparator comparator = Comparator::Eq;
    double rhs = 0.0;
    std::uint8_t* flags = nullptr;
  };
  struct BoundCheck {
    const Column* column;
    Bounds bounds;
    std::uint8_t* flags;
  };
  // Per worker: the values of a block and the values an expression gives on it.
  struct Scratch;

  // The two roads, each with what it alone keeps; their expressions are the outputs', in order.
  // Stored (one block): the expressions read on their stores, the block's values by variable id.
  struct StoredRoad {
    std::vector<StoredExpression> expressions;
    std::size_t ids = 0;             // the ids of the expressions' terms, counted again for each use
    std::vector<std::uint8_t> used;  // by id, once run() marks them: whether an expression uses it
  };
  // Compiled: lists compiled once for all blocks, the block's values by slot, one for each id used.
  struct CompiledRoad {
    std::vector<CompiledExpression> expressions;
    std::vector<std::uint32_t> slot_of;  // indexed by variable id: 1 + its slot, 0 when unused
    std::vector<Source> slots;           // the sources of the ids the expressions use
    std::vector<std::uint32_t> read_slots;  // the slots read from a column, and the constant ones
    std::vector<std::uint32_t> constant_slots;
  };

  // Room for one more output and its expression, made before the expression is taken so that
  // nothing can fail once it is.
  void room_for_output();
  // The expression for the kernels of the road taken: compiled or read where it lies.
  void take(const Expression& expression);
  CompiledExpression compile(CompiledRoad& road, const Expression& expression) const;
  // The expression read where it lies, its ids counted in the road's; the errors of compile.
  StoredExpression read_stores(StoredRoad& road, const Expression& expression) const;
  // Marks in `used` (indexed by id) each id of the expression; IndexOutOfBounds as compile at
  // the first id past the sample, in the same order.
  void mark(const StoredExpression& expression, std::vector<std::uint8_t>& used) const;
  // Each variable's source: its column of `solution`, looked for first from `next` of the walk of the
  // columns that ends at `last`; whether the columns came in the variables' order kept. The length
  // of the shortest column read.
  template <class Walk>
  std::size_t read_sources(const Environment& env, const Solution& solution, std::size_t start, Walk next, Walk last);
  // The road's next slot, given to `id`, which has none.
  std::uint32_t new_slot(CompiledRoad& road, VarId id) const;
  // The values of `source` on the rows [row, row + count) into values[0, count), then zeros up to
  // `block`; a constant source's on all of them.
  static void put_values(const Source& source, std::size_t row, std::size_t count, std::size_t block, double* values);
  // The variables' values on the rows [row, row + count) into the scratch `x` of a block of `block`
  // rows, each variable's in a run of its own (zeros after the rows of a partial block): every
  // variable's (or the used ones') by id, or the read slots' (the constant ones keep theirs).
  void fill_block(const StoredRoad& road, std::size_t row, std::size_t count, std::size_t block, double* x) const;
  void fill_block(const CompiledRoad& road, std::size_t row, std::size_t count, std::size_t block, double* x) const;
  // The rows [first, first + count) of `output` from the expression's values on them.
  void emit(const Output& output, const double* block_values, std::size_t first, std::size_t count) const;
  // run() on the road taken.
  template <class Taken>
  void run_on(Taken& road, std::uint8_t* feasible);
  // One block: rows [start_ + first, start_ + first + count), count at most the kernel's block.
  template <class Taken>
  void run_block(const Taken& road, Scratch& scratch, std::size_t first, std::size_t count,
                 std::uint8_t* feasible) const;

  std::span<const BlockKernel> kernels_;
  std::size_t start_;
  std::size_t end_;
  bool columns_follow_variables_ = true;
  std::vector<Source> by_id_;                // indexed by variable id, the dense sample's length
  std::variant<StoredRoad, CompiledRoad> road_;
  std::vector<Output> outputs_;
  std::vector<BoundCheck> bounds_;
  std::exception_ptr later_row_error_;       // the fill error of a row after `start`
  bool add_bounds_of(const Column& column, const Bounds& bounds, std::uint8_t* flags);

  // The last bounds that add_bounds met with a packed column, and whether both values of its kind
  // lie within them: columns of one kind and bounds are asked once.
  struct PackedWithin {
    ColumnKind kind;
    Bounds bounds;
    bool within;
  };
  std::optional<PackedWithin> packed_within_;
};

}  // namespace tessaro_core::solution

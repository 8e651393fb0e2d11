// Solution: sample rows over named variable columns, with counts, energies, objective values,
// feasibility, per-constraint and per-bound results, timing and sense.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <tsl/ordered_map.h>

#include "core/environment.hpp"
#include "core/solution/column.hpp"
#include "core/solution/column_map.hpp"
#include "core/solution/result_table.hpp"
#include "core/solution/row_hash.hpp"
#include "core/solution/timing.hpp"
#include "core/table_hash.hpp"
#include "core/var_ref.hpp"
#include "types/enums.hpp"
#include "util/cow_ptr.hpp"

namespace tessaro_core {
class Model;
}  // namespace tessaro_core

namespace tessaro_core::solution {

using tessaro_types::Sense;

class Solution;

// The kind of column that holds a variable of type `vtype` (Real for InvertedBinary, which has no
// column of its own).
ColumnKind column_kind(Vtype vtype) noexcept;

// How many of n values cvar averages: ceil(alpha·n), except where alpha·n lies within 4 units in
// the last place of a whole number r, which is then the count (the product of the decimal alpha a
// user means and n, rounded: 0.07 · 100 is 7.000000000000001); at least 1 and at most n. For
// 0 < alpha <= 1.
std::size_t cvar_count(double alpha, std::size_t n);

// The mean of the values: their correctly rounded sum (math.fsum's, whatever their order) divided
// by their number. An infinite or NaN value decides as in a sum (+inf, -inf, or NaN for a NaN or
// both infinities); finite values whose sum overflows are summed scaled down by a power of two.
// The result's NaN is Expression::one_nan's. For at least one value.
double exact_mean_of(std::span<const double> values);

// How a caller names a column when reading a row.
using SampleKey = std::variant<std::size_t, std::string, VarRef>;

// A read-only view of one row's values; valid while the solution is unchanged.
class SampleView {
 public:
  SampleView(const Solution& solution, std::size_t row) noexcept : solution_(&solution), row_(row) {}

  std::size_t row() const noexcept { return row_; }
  const Solution& solution() const noexcept { return *solution_; }

  // The name must be a column.
  Assignment get(std::string_view name) const;
  // As Solution::assignment_at by position, or by name (of the name, or of the variable); this is
  // `try_get`.
  Assignment at(const SampleKey& key) const;
  // Every column's value, in column order; IndexOutOfBounds "{row}, is {length}" at the first
  // column that ends at or before the row.
  std::vector<Assignment> to_vec() const;
  double operator[](std::string_view name) const;
  // VariableNotExisting for a name that is not a column; IndexOutOfBounds "{row}, is {length}" for
  // a column that ends at or before the row (`try_index`).
  double index_at(std::string_view name) const;
  // The column that index_at reads, with its errors.
  const Column& column_at(std::string_view name) const;

 private:
  const Solution* solution_;
  std::size_t row_;
};

// A read-only view of one row's results. Each reads its list at the row, whatever the number of
// rows, and throws IndexOutOfBounds "{row}, is {length}" when the list ends at or before the row.
class ResultView {
 public:
  ResultView(const Solution& solution, std::size_t row) noexcept : solution_(&solution), row_(row) {}

  std::size_t row() const noexcept { return row_; }
  std::uint64_t count() const;
  // Absent when the solution has no such list.
  std::optional<double> obj_value() const;
  std::optional<double> raw_energy() const;
  std::optional<bool> feasible() const;
  // Absent when the solution has no such results.
  std::optional<std::vector<std::pair<std::string, bool>>> constraints() const;
  std::optional<std::vector<std::pair<std::string, bool>>> variable_bounds() const;

 private:
  const Solution* solution_;
  std::size_t row_;
};

class Solution {
 public:
  using Columns = ColumnMap;
  static_assert(std::is_nothrow_move_constructible_v<Column>, "the list of columns moves them as it grows");
  using Results = ResultTable;
  using Sample = tsl::ordered_map<std::string, Assignment, StringHash, std::equal_to<>>;

  explicit Solution(Sense sense = Sense::Minimize) noexcept : sense_(sense) {}
  // One empty column per non-inverted variable, in the environment's order.
  static Solution for_environment(const ArcEnv& env);

  // ---- the parts ----
  const Columns& columns() const noexcept { return *samples_; }
  const std::vector<std::uint64_t>& counts() const noexcept { return counts_; }
  const std::optional<std::vector<double>>& raw_energies() const noexcept { return raw_energies_; }
  const std::optional<std::vector<double>>& obj_values() const noexcept { return obj_values_; }
  const std::optional<std::vector<bool>>& feasible() const noexcept { return feasible_; }
  const Results& constraint_results() const noexcept { return constraints_; }
  const Results& variable_bounds() const noexcept { return variable_bounds_; }
  const std::optional<Timing>& timing() const noexcept { return timing_; }
  Sense sense() const noexcept { return sense_; }

  // ---- building ----
  // The rows are the columns' rows, and without columns one per count: removing every column
  // keeps the rows, their counts, values and results. While the solution has a column, every
  // column, the counts and every present list of values or results hold one entry per row (the
  // lists as long as the `replace_` setters leave them): the changes below keep it so, and leave
  // the solution unchanged when they throw SampleIncorrectLength "{list} has {n} values, the
  // solution has {rows} rows". Without columns nothing is compared (the counts may come after the
  // other lists); its first column must fit the lists, so the counts come before it.
  void set_sense(Sense sense) noexcept { sense_ = sense; }
  void set_timing(std::optional<Timing> timing) noexcept { timing_ = std::move(timing); }
  void set_counts(std::vector<std::uint64_t> counts);
  void set_raw_energies(std::optional<std::vector<double>> raw_energies);
  void set_obj_values(std::optional<std::vector<double>> obj_values);
  // The same without the length check: a list of any length (as Python's `obj_values` and
  // `raw_energies` setters take it). The statistics read the rows the lists have in common;
  // whatever needs one entry per row asks `check_rows` first.
  void replace_raw_energies(std::optional<std::vector<double>> raw_energies) noexcept {
    raw_energies_ = std::move(raw_energies);
  }
  void replace_obj_values(std::optional<std::vector<double>> obj_values) noexcept {
    obj_values_ = std::move(obj_values);
  }
  // The objective values, when present, become the raw energies (those held before are dropped)
  // and are absent afterwards; moved, not copied.
  void move_obj_values_to_raw_energies() noexcept;
  void set_feasible(std::optional<std::vector<bool>> feasible);
  // The results of the constraint or the variable bound `name`, replacing in place or appending.
  void set_constraint_result(const std::string& name, std::vector<bool> results);
  void set_variable_bound_result(const std::string& name, std::vector<bool> results);
  // Every constraint or variable bound result at once, those held before dropped; each must fit
  // the rows as set_constraint_result's (the solution unchanged otherwise).
  void set_constraint_results(Results results);
  void set_variable_bound_results(Results results);

  // Tolerant columns; the solution is unchanged on failure. An existing name keeps its place.
  void add_binary(const std::string& name, std::span<const double> values, std::optional<double> tol = std::nullopt);
  void add_spin(const std::string& name, std::span<const double> values, std::optional<double> tol = std::nullopt);
  void add_integer(const std::string& name, std::span<const double> values, std::optional<double> tol = std::nullopt);
  void add_real(const std::string& name, std::span<const double> values);
  // By variable type; InvertedBinary stores nothing.
  void add_col(const std::string& name, Vtype vtype, std::span<const double> values,
               std::optional<double> tol = std::nullopt);
  // The same, converting the given values in place into the column's storage.
  void add_col(const std::string& name, Vtype vtype, std::vector<double>&& values,
               std::optional<double> tol = std::nullopt);
  // SampleIncorrectLength "{what} has {have} values, the solution has {rows} rows" unless a list of
  // `have` entries fits a solution of `rows` rows.
  static void check_length(const std::string& what, std::size_t have, std::size_t rows);
  // "{what} '{name}'" ("column 'x'", "constraint result 'c'"), the name quoted as every error
  // quotes a name (tessaro_types::excerpt): how the length errors name a list.
  static std::string label(std::string_view what, std::string_view name);
  // While the solution has a column: SampleIncorrectLength (as check_length) for the first column,
  // and then for the first list, that does not hold one entry per row. `check_columns` the columns
  // only.
  void check_rows() const;
  void check_columns() const;
  // SampleIncorrectLength "column '{name}' has {have} values, the solution has {rows} rows" unless
  // `have` are the rows beside the column `name`: the length of the first other column or, without
  // one, the number of counts.
  void check_column_length(const std::string& name, std::size_t have) const;
  // For a solution without columns about to take its first: the rows are then one per count, and
  // every list of values, flags or results that does not hold one entry per count is dropped (a
  // list absent, a result removed with its name). Such lists come from evaluation, which finds no
  // rows without a column and gives empty lists beside the counts. Nothing changes while the
  // solution has a column.
  void fit_lists_to_counts();
  // Stores `column` under `name`, replacing in place or appending. Beside other columns it must
  // have their rows; as the only column it sets the rows, which every list must fit.
  void store(const std::string& name, Column column);
  // One row, all or nothing: every existing column must be named with its kind, new columns only
  // before the first row, an energy exactly when raw energies are kept, and no evaluated lists.
  void push(const Sample& sample, std::uint64_t count,
            std::optional<double> energy);
  std::optional<Column> remove_col(std::string_view name);
  // Every column taken out at once, to be rearranged and put back (the other lists stay).
  Columns take_columns() { return samples_.take(); }
  // Replaces the columns; each must have the rows of the first, which every list must fit
  // (SampleIncorrectLength otherwise, the solution unchanged).
  void put_columns(Columns columns);
  // Replaces the columns with those of `other`, shared until either solution changes them; every
  // list must fit their rows (as put_columns).
  void share_columns(const Solution& other);
  // The column of each name (none for a name without one, or named before in the list), taken
  // out in one pass over the columns; the others keep their order.
  std::vector<std::optional<Column>> remove_cols(std::span<const std::string> names);

  // ---- reading ----
  // The column of `name`, or null: the column at `next` (a walk of columns().walk, which ends at
  // `last`) when it has the name (`at_next` tells), otherwise the one a search finds; `next` moves
  // past it. Names asked for in the columns' order (an environment's variables over a solution made
  // from it) are found without a hash.
  template <class Walk>
  const Column* find_column(std::string_view name, Walk& next, Walk last, bool& at_next) const {
    at_next = next != last && next->first == name;
    if (at_next) [[likely]] {
      const Column* column = &next->second;
      ++next;
      return column;
    }
    const auto found = samples_->find(name);
    if (found == samples_->end()) return nullptr;
    if constexpr (std::is_pointer_v<Walk>) {
      next = &*found + 1;
    } else {
      next = std::next(found);
    }
    return &found->second;
  }
  // The length of the first column; without columns, the number of counts (0 for an empty solution).
  std::size_t num_rows() const noexcept;
  std::size_t num_columns() const noexcept { return samples_->size(); }
  // The sum of the counts, exact: counts of distinct samples may add past 2^64 - 1.
  unsigned __int128 num_samples() const noexcept;
  std::vector<std::string> variable_names() const;

  // Column j at row i: j must be a column (a fault otherwise); IndexOutOfBounds "{i}, is {length}"
  // when the column ends at or before row i.
  double index(std::size_t i, std::size_t j) const;
  double index(std::size_t i, std::string_view name) const;
  Assignment assignment(std::size_t row, std::string_view name) const;
  // The accessors named `*_at` throw where a row or a column is missing (they are the `try_`
  // accessors `try_assignment`, `try_assignment_idx` and `try_sample`); `sample` and `value` answer
  // an empty optional instead.
  // IndexOutOfBounds "{row}, is {rows}" or VariableNotExisting.
  Assignment assignment_at(std::size_t row, std::string_view name) const;
  // IndexOutOfBounds "{row}, number of samples is {rows}" or "{col}, sample length is {cols}".
  Assignment assignment_at(std::size_t row, std::size_t col) const;
  // The view of a row; IndexOutOfBounds "{row}, number of samples is {rows}" past the rows.
  SampleView sample_at(std::size_t row) const;
  std::optional<double> value(std::size_t row, std::string_view name) const;

  std::optional<SampleView> sample(std::size_t row) const noexcept;
  std::vector<SampleView> samples() const;
  std::optional<ResultView> result(std::size_t row) const noexcept;
  std::vector<ResultView> results() const;

  // The feasible rows with the best objective value, ascending: the smallest (Minimize) or largest
  // (Maximize) number among the feasible values, and every feasible value within 2^-52 of it,
  // absolutely or relatively, where both are finite, equal to it where one is infinite. A NaN is
  // never best while a feasible value is a number; where every feasible value is NaN, all those
  // rows. Absent without flags, without objective values, or without a feasible row.
  std::optional<std::vector<SampleView>> best() const;
  Solution extract(std::size_t row) const;
  // Computation "The mask's length does not match the number of samples".
  Solution filter_by_mask(const std::vector<bool>& mask) const;

  // ---- statistics (Computation errors; a NaN result is Expression::one_nan's) ----
  // Count-weighted mean of the chosen list (objective values by default); NaN without rows. A row
  // of count 0 adds nothing. The sums run in row order; where that sum is not finite, infinite and
  // NaN values decide (+inf, -inf, or NaN for a NaN or both infinities), and finite values whose
  // sum overflows give their mean from the exact sums, scaled by a power of two.
  double expectation_value(std::optional<tessaro_types::ValueSource> source = std::nullopt) const;
  // Count-weighted share of feasible rows.
  double feasibility_ratio() const;
  // Mean weighted by count·exp(-beta·value); where such a weight or its exponential is no normal
  // float, or a sum is not finite, the same mean with the exponent shifted by the smallest value of
  // a row with a count (whose sums, where not finite, are taken as expectation_value's). A row of
  // count 0 adds nothing.
  double temperature_weighted(double beta, std::optional<tessaro_types::ValueSource> source = std::nullopt) const;
  // The constraint violated in the most rows (the last in collection order among equals).
  std::optional<std::string> highest_constraint_violations() const;
  // The mean of the cvar_count(alpha, n) smallest of the n values under the total order of floats
  // (counts are not used), as exact_mean_of gives it; NaN for no values.
  double cvar(double alpha, std::optional<tessaro_types::ValueSource> source = std::nullopt) const;

  // ---- aggregating and merging ----
  // Folds rows equal in every column (NaN equals NaN, 0.0 differs from -0.0) into their first
  // occurrence, summing the counts; the first occurrence's other values are kept.
  void aggregate();
  // The same with the rows' hashes given (one per row, equal for equal rows, as RowHasher makes
  // them over the columns in any one order).
  void aggregate(std::span<const std::uint64_t> row_hashes);
  // n uniform draws for every variable of the environment (seeded: reproducible), aggregated.
  static Solution from_random(std::size_t n, std::optional<std::uint64_t> seed, const ArcEnv& env,
                              std::optional<Sense> sense = std::nullopt);
  // The same over the model's environment, with the model's sense, evaluated against the model.
  static Solution from_random(std::size_t n, std::optional<std::uint64_t> seed, const Model& model);

  // The rows of all, over the same variables and sense, aggregated and, with a model, evaluated
  // (then with the model's sense).
  static Solution merge_many(std::span<const Solution* const> solutions, const Model* model = nullptr);

  // Column order does not matter; floats compare with ==.
  friend bool operator==(const Solution& a, const Solution& b);
  // Tests build the states that the setters refuse, such as lists shorter than the rows.
  friend struct SolutionTestAccess;
  bool equal_contents(const Solution& other) const { return *this == other; }

 private:
  // The same for a list about to be set, while the solution has a column.
  void check_fits(const std::string& what, std::size_t have) const;
  // Every list other than the columns against `rows`.
  void check_lists(std::size_t rows) const;
  const std::vector<double>& values_of(std::optional<tessaro_types::ValueSource> source) const;
  // Keeps the rows whose entry is true, in every per-row list.
  void keep_rows(const std::vector<bool>& keep);
  void add_tolerant(const std::string& name, ColumnKind kind, std::span<const double> values,
                    std::optional<double> tol);
  const Column& column_at(std::size_t j) const;

  // The columns, shared by copies of the solution (an evaluated copy shares its input's) until one
  // of them changes them: `write` gives this solution's own.
  class SharedColumns {
   public:
    SharedColumns() : p_(none()) {}
    const Columns& operator*() const noexcept { return *p_; }
    const Columns* operator->() const noexcept { return p_.get(); }
    Columns& write() { return tessaro_util::owned_value(p_); }
    void assign(Columns columns);
    Columns take();

   private:
    // The empty columns every solution starts with, shared: never null, so a read tests nothing.
    static const std::shared_ptr<Columns>& none();
    std::shared_ptr<Columns> p_;
  };

  SharedColumns samples_;
  std::vector<std::uint64_t> counts_;
  std::optional<std::vector<double>> raw_energies_;
  std::optional<std::vector<double>> obj_values_;
  std::optional<std::vector<bool>> feasible_;
  Results constraints_;
  Results variable_bounds_;
  std::optional<Timing> timing_;
  Sense sense_;
};

}  // namespace tessaro_core::solution

/*
 * Builds, changes and reads a table of sample rows whose values lie by column, with counts,
 * energies, objective values, flags and results in lists beside them. Setters compare lengths
 * first, against num_rows or against each list through check_lists, and modify afterwards, so a
 * refused list or column leaves the table as it was. The columns sit behind a pointer that copies
 * of a solution share: reads go straight through it, while changes call write() for columns of
 * their own. The row views hold just a pointer and a row number and read back through the
 * solution, so they show its current state.
 */
#include "core/solution/solution.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "error/error.hpp"
#include "error/fault.hpp"
#include "types/excerpt.hpp"
#include "util/cow_ptr.hpp"

namespace tessaro_core::solution {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

ColumnKind column_kind(Vtype vtype) noexcept {
  switch (vtype) {
    case Vtype::Binary: return ColumnKind::Binary;
    case Vtype::Spin: return ColumnKind::Spin;
    case Vtype::Integer: return ColumnKind::Integer;
    // for_environment and add_col skip InvertedBinary before they ask for a kind, so no column is
    // made from this answer there.
    case Vtype::InvertedBinary:
    case Vtype::Real: break;
  }
  return ColumnKind::Real;
}

namespace {

TessaroError incorrect_length(const std::string& what) {
  return TessaroError(ErrorKind::SampleIncorrectLength, what);
}

// The entries at `rows` (ascending) as far as `values` reaches.
template <typename T>
std::vector<T> pick(const std::vector<T>& values, const std::vector<std::size_t>& rows) {
  std::vector<T> out;
  out.reserve(rows.size());
  for (std::size_t row : rows) {
    // Rows ascend, so once one lies past the end all later ones do too. A short list therefore
    // gives a short result: three values picked at rows 0, 2 and 5 give two entries.
    if (row >= values.size()) break;
    out.push_back(values[row]);
  }
  return out;
}

// Reading a per-row list at `row`: IndexOutOfBounds "{row}, is {length}" past its end.
void check_row(std::size_t row, std::size_t length) {
  if (row >= length) {
    throw TessaroError(ErrorKind::IndexOutOfBounds, std::to_string(row) + ", is " + std::to_string(length));
  }
}

template <typename List>
auto at_row(const List& list, std::size_t row) {
  // The check comes before the read because operator[] on a vector tests nothing. The entry is
  // returned by value, so it does not depend on the list afterwards.
  check_row(row, list.size());
  return list[row];
}

}  // namespace

// ---- views ----

Assignment SampleView::get(std::string_view name) const {
  const auto it = solution_->columns().find(name);
  // An unknown name is a broken precondition here, not an error for the user; at() and index_at()
  // are the readers that throw for it.
  TESSARO_CHECK(it != solution_->columns().end(), "reading a column the solution does not have");
  return it->second.as_assignment(row_);
}

Assignment SampleView::at(const SampleKey& key) const {
  // The key's type picks the lookup: a number is a column position, and a string or a variable is
  // searched by name. Both overloads of assignment_at check the row before the column, so a bad
  // row is the error reported when both are wrong.
  if (const auto* position = std::get_if<std::size_t>(&key)) return solution_->assignment_at(row_, *position);
  if (const auto* name = std::get_if<std::string>(&key)) return solution_->assignment_at(row_, *name);
  return solution_->assignment_at(row_, std::get<VarRef>(key).name());
}

std::vector<Assignment> SampleView::to_vec() const {
  std::vector<Assignment> out;
  out.reserve(solution_->num_columns());
  for (const auto& entry : solution_->columns()) {
    // Each column is checked by itself because num_rows looks at the first column alone and says
    // nothing about the length of the others.
    check_row(row_, entry.second.size());
    out.push_back(entry.second.as_assignment(row_));
  }
  return out;
}

double SampleView::operator[](std::string_view name) const { return solution_->index(row_, name); }

double SampleView::index_at(std::string_view name) const { return column_at(name)[row_]; }

const Column& SampleView::column_at(std::string_view name) const {
  // The name is looked up before the row is checked, so a missing column is reported even when the
  // row is out of range too. Solution::assignment_at reports the row first.
  const auto it = solution_->columns().find(name);
  if (it == solution_->columns().end()) {
    throw TessaroError(ErrorKind::VariableNotExisting, tessaro_types::excerpt(name));
  }
  check_row(row_, it->second.size());
  return it->second;
}

namespace {

std::optional<std::vector<std::pair<std::string, bool>>> row_of(const Solution::Results& results, std::size_t row) {
  // A table without results answers as absent, not as an empty list, and does so before the row is
  // looked at, so no row is out of range for it.
  if (results.empty()) return std::nullopt;
  std::vector<std::pair<std::string, bool>> out;
  out.reserve(results.size());
  for (const auto& [name, values] : results) out.emplace_back(name, at_row(values, row));
  return out;
}

template <typename T>
std::optional<T> optional_at(const std::optional<std::vector<T>>& list, std::size_t row) {
  // Absence is decided before the range, so a missing list gives an empty optional for whatever
  // row is asked; a list that is present but too short throws.
  if (!list) return std::nullopt;
  return at_row(*list, row);
}

}  // namespace

// Counts are a plain list, not an optional one, so a row without a count throws where the other
// readers could answer with nothing.
std::uint64_t ResultView::count() const { return at_row(solution_->counts(), row_); }

std::optional<double> ResultView::obj_value() const { return optional_at(solution_->obj_values(), row_); }

std::optional<double> ResultView::raw_energy() const { return optional_at(solution_->raw_energies(), row_); }

std::optional<bool> ResultView::feasible() const { return optional_at(solution_->feasible(), row_); }

std::optional<std::vector<std::pair<std::string, bool>>> ResultView::constraints() const {
  return row_of(solution_->constraint_results(), row_);
}

std::optional<std::vector<std::pair<std::string, bool>>> ResultView::variable_bounds() const {
  return row_of(solution_->variable_bounds(), row_);
}

// ---- building ----

Solution Solution::for_environment(const ArcEnv& env) {
  Solution solution(Sense::Minimize);
  for (const VarRef& var : env.vars()) {
    const Vtype vtype = var.vtype();
    if (vtype == Vtype::InvertedBinary) continue;
    // Each column starts with no rows. The new solution's lists are empty as well, so the length
    // check in store() passes with 0 against 0.
    solution.store(var.name(), Column(column_kind(vtype)));
  }
  return solution;
}

void Solution::check_length(const std::string& what, std::size_t have, std::size_t rows) {
  if (have == rows) return;
  throw incorrect_length(what + " has " + std::to_string(have) + " values, the solution has " + std::to_string(rows) +
                         " rows");
}

std::string Solution::label(std::string_view what, std::string_view name) {
  std::string out(what);
  out += " '";
  tessaro_types::append_excerpt(out, name);
  out += '\'';
  return out;
}

namespace {

// Solution::check_length of the list `name` of a kind (`what`), labelled as Solution::label names
// it; the label is made only for the error.
void check_named_length(std::string_view what, std::string_view name, std::size_t have, std::size_t rows) {
  if (have != rows) Solution::check_length(Solution::label(what, name), have, rows);
}

// The results checked against the solution's rows, each labelled `what` with its name.
void check_results(const Solution::Results& results, std::string_view what, std::size_t rows) {
  // The quick test settles the usual case without visiting names. The loop runs when some list is
  // off, to find the first such list and name it in the error.
  if (results.all_of_size(rows)) return;
  for (const auto& [name, values] : results) check_named_length(what, name, values.size(), rows);
}

}  // namespace

void Solution::check_fits(const std::string& what, std::size_t have) const {
  // Without columns the lists may be set in any order and are compared later, when the first
  // column arrives and store() calls check_lists.
  if (!samples_->empty()) check_length(what, have, num_rows());
}

void Solution::check_lists(std::size_t rows) const {
  // Counts are compared unconditionally and first, while absent optional lists are skipped. A
  // first column of 3 values on a solution without counts therefore fails with "counts has 0
  // values, the solution has 3 rows".
  check_length("counts", counts_.size(), rows);
  if (raw_energies_) check_length("raw_energies", raw_energies_->size(), rows);
  if (obj_values_) check_length("obj_values", obj_values_->size(), rows);
  if (feasible_) check_length("feasible", feasible_->size(), rows);
  check_results(constraints_, "constraint result", rows);
  check_results(variable_bounds_, "variable bound result", rows);
}

void Solution::fit_lists_to_counts() {
  if (!samples_->empty()) return;
  const std::size_t rows = counts_.size();
  const auto fit = [&](auto& list) {
    // A list of the wrong length is made absent, not emptied, because check_lists skips absent
    // lists but would refuse an empty one beside a non-empty column. With 4 counts, an empty
    // obj_values is dropped and a column of 4 values can then be stored.
    if (list && list->size() != rows) list.reset();
  };
  fit(raw_energies_);
  fit(obj_values_);
  fit(feasible_);
  constraints_.keep_lists_of_size(rows);
  variable_bounds_.keep_lists_of_size(rows);
}

void Solution::check_columns() const {
  if (samples_->empty()) return;
  const std::size_t rows = num_rows();
  samples_->walk([rows](auto column, auto last) {
    for (; column != last; ++column) {
      // The expected length is the first column's own, so an error names a later column. Only a
      // mismatch reaches the call that builds the label.
      if (column->second.size() != rows) [[unlikely]] check_named_length("column", column->first, column->second.size(), rows);
    }
  });
}

void Solution::check_rows() const {
  if (samples_->empty()) return;
  // The columns go first: once they agree, num_rows stands for all of them and the lists can be
  // measured against it.
  check_columns();
  check_lists(num_rows());
}

void Solution::check_column_length(const std::string& name, std::size_t have) const {
  std::size_t rows = counts_.size();
  for (const auto& [other, column] : *samples_) {
    // The column itself is passed over because it may be the one about to be replaced, and its old
    // length must not decide. Names are unique, so at most one column is skipped before the loop
    // stops.
    if (other != name) {
      rows = column.size();
      break;
    }
  }
  check_length(label("column", name), have, rows);
}

void Solution::set_counts(std::vector<std::uint64_t> counts) {
  // The check precedes the move, so a throw keeps the old counts. Without columns nothing is
  // compared, and the new counts then decide num_rows.
  check_fits("counts", counts.size());
  counts_ = std::move(counts);
}

void Solution::set_raw_energies(std::optional<std::vector<double>> raw_energies) {
  // Passing no list drops the present one and needs no length check, since an absent list fits a
  // solution of whatever size.
  if (raw_energies) check_fits("raw_energies", raw_energies->size());
  raw_energies_ = std::move(raw_energies);
}

void Solution::set_obj_values(std::optional<std::vector<double>> obj_values) {
  if (obj_values) check_fits("obj_values", obj_values->size());
  obj_values_ = std::move(obj_values);
}

void Solution::move_obj_values_to_raw_energies() noexcept {
  if (!obj_values_) return;
  raw_energies_ = std::move(obj_values_);
  // A moved-from optional still holds a value, here a moved-from vector, so without the reset the
  // objective values would count as present and check_lists would measure them.
  obj_values_.reset();
}

void Solution::set_feasible(std::optional<std::vector<bool>> feasible) {
  if (feasible) check_fits("feasible", feasible->size());
  feasible_ = std::move(feasible);
}

void Solution::set_constraint_result(const std::string& name, std::vector<bool> results) {
  if (!samples_->empty()) check_named_length("constraint result", name, results.size(), num_rows());
  constraints_.set(name, results);
}

void Solution::set_variable_bound_result(const std::string& name, std::vector<bool> results) {
  if (!samples_->empty()) check_named_length("variable bound result", name, results.size(), num_rows());
  variable_bounds_.set(name, results);
}

void Solution::set_constraint_results(Results results) {
  if (!samples_->empty()) check_results(results, "constraint result", num_rows());
  constraints_ = std::move(results);
}

void Solution::set_variable_bound_results(Results results) {
  if (!samples_->empty()) check_results(results, "variable bound result", num_rows());
  variable_bounds_ = std::move(results);
}

void Solution::store(const std::string& name, Column column) {
  // True for the first column and for replacing the only one: no other column then fixes the row
  // count, so the lists are what the new column must fit. The name is compared only when there is
  // exactly one column, so begin() is valid.
  const bool sets_rows = samples_->empty() || (samples_->size() == 1 && samples_->begin()->first == name);
  if (sets_rows) {
    check_lists(column.size());
  } else {
    check_named_length("column", name, column.size(), num_rows());
  }
  // Asked for only after the checks, so a refused column does not detach columns shared with other
  // solutions. The search has to follow it, since an iterator found earlier could point into the
  // shared columns instead of this solution's own.
  Columns& columns = samples_.write();
  auto it = columns.find(name);
  if (it != columns.end()) {
    it->second = std::move(column);
  } else {
    columns.try_emplace(name, std::move(column));
  }
}

void Solution::put_columns(Columns columns) {
  // An empty set is accepted without checks, whatever the lists hold; the number of rows is then
  // the number of counts again.
  if (!columns.empty()) {
    const std::size_t rows = columns.begin()->second.size();
    check_lists(rows);
    for (const auto& [name, column] : columns) {
      check_named_length("column", name, column.size(), rows);
    }
  }
  // The new columns get a holder of their own, so solutions that shared the old ones keep them,
  // and the old ones are not copied first.
  samples_.assign(std::move(columns));
}

void Solution::share_columns(const Solution& other) {
  if (&other == this) return;
  // Only the other solution's first column is measured, which relies on its columns agreeing with
  // one another.
  if (!other.samples_->empty()) check_lists(other.num_rows());
  // Copies the pointer and no column data; the first write() on either side separates them.
  samples_ = other.samples_;
}

void Solution::add_tolerant(const std::string& name, ColumnKind kind, std::span<const double> values,
                            std::optional<double> tol) {
  // The column is converted before store() is entered, so values refused by the conversion leave
  // the solution untouched.
  store(name, Column::tolerant(kind, std::vector<double>(values.begin(), values.end()), tol, name));
}

void Solution::add_binary(const std::string& name, std::span<const double> values, std::optional<double> tol) {
  add_tolerant(name, ColumnKind::Binary, values, tol);
}

void Solution::add_spin(const std::string& name, std::span<const double> values, std::optional<double> tol) {
  add_tolerant(name, ColumnKind::Spin, values, tol);
}

void Solution::add_integer(const std::string& name, std::span<const double> values, std::optional<double> tol) {
  add_tolerant(name, ColumnKind::Integer, values, tol);
}

void Solution::add_real(const std::string& name, std::span<const double> values) {
  // Real values take no tolerance and are copied as given.
  store(name, Column(ColumnKind::Real, std::vector<double>(values.begin(), values.end())));
}

void Solution::add_col(const std::string& name, Vtype vtype, std::span<const double> values,
                       std::optional<double> tol) {
  if (vtype == Vtype::InvertedBinary) return;
  if (vtype == Vtype::Real) {
    add_real(name, values);
  } else {
    add_tolerant(name, column_kind(vtype), values, tol);
  }
}

void Solution::add_col(const std::string& name, Vtype vtype, std::vector<double>&& values,
                       std::optional<double> tol) {
  if (vtype == Vtype::InvertedBinary) return;
  // The vector's storage is handed on, so the caller must not count on its contents afterwards.
  // For InvertedBinary the return above leaves the vector untouched.
  store(name, Column::tolerant(column_kind(vtype), std::move(values), tol, name));
}

void Solution::push(const Sample& sample, std::uint64_t count,
                    std::optional<double> energy) {
  // Read before the count is appended: without columns the rows are the counts, so a later call
  // would already include the new row.
  const std::size_t rows = num_rows();
  // Every check first: nothing changes unless the whole row can be taken.
  if (obj_values_) throw incorrect_length("obj_values cannot be extended by a pushed row");
  if (feasible_) throw incorrect_length("feasible cannot be extended by a pushed row");
  if (!constraints_.empty() || !variable_bounds_.empty()) {
    throw incorrect_length("the result lists cannot be extended by a pushed row");
  }
  // The test goes one way: an energy given while no raw energies are kept is accepted and not
  // stored.
  if (raw_energies_ && !energy) throw incorrect_length("raw_energies needs an energy for the pushed row");
  for (const auto& [name, value] : sample) {
    auto it = samples_->find(name);
    if (it == samples_->end()) {
      // A new column in a solution that has rows would lack values for the earlier ones. With no
      // rows yet it is welcome, even beside existing empty columns.
      if (rows > 0) throw incorrect_length(label("column", name) + " is not in the solution, which has rows");
    } else if (it->second.kind() != value.kind) {
      throw TessaroError(ErrorKind::Dtype, kind_name(value.kind));
    }
  }
  // The loop above starts from the sample's names and this one from the columns'. Together they
  // make sure every column grows by exactly one value; a sample naming x and z over empty columns
  // x and y passes the first loop and fails here on y.
  for (const auto& entry : *samples_) {
    if (sample.find(entry.first) == sample.end()) {
      throw incorrect_length(label("column", entry.first) + " is not in the pushed row");
    }
  }
  // Counts are known to be empty at this point, since with counts there would be rows and the new
  // columns would have been refused above. Evaluated lists are ruled out as well, so what this can
  // still catch is raw energies left without columns.
  if (samples_->empty() && !sample.empty()) check_lists(0);  // the row's columns are the first
  counts_.push_back(count);
  if (energy && raw_energies_) raw_energies_->push_back(*energy);
  Columns& columns = samples_.write();
  for (const auto& [name, value] : sample) {
    auto it = columns.find(name);
    if (it == columns.end()) {
      // Reached only when there were no rows before, so a column that starts with this one value
      // is as long as the rest.
      columns.try_emplace(name, Column::with(value));
    } else {
      it->second.push(value);
    }
  }
}

std::optional<Column> Solution::remove_col(std::string_view name) {
  // Looks in the shared columns first, so asking for a missing name does not make this solution
  // copy them.
  if (samples_->find(name) == samples_->end()) return std::nullopt;
  Columns& columns = samples_.write();
  // Searched again because write() may have given a different set of columns, to which the first
  // iterator does not belong.
  return columns.erase(columns.find(name));
}

std::vector<std::optional<Column>> Solution::remove_cols(std::span<const std::string> names) {
  std::vector<std::optional<Column>> out(names.size());
  // A single name needs no marking pass over all the columns.
  if (names.size() == 1) {
    out[0] = remove_col(names[0]);
    return out;
  }
  if (names.empty() || samples_->empty()) return out;
  // The name that takes each column: the first in the list that names it.
  constexpr std::size_t kNone = SIZE_MAX;
  // Both arrays are indexed by a column's place. With columns a, b, c and the names c, a, c, z,
  // the taker of a is 1 and that of c is 0; the second c finds its place taken and z finds none,
  // so entries 2 and 3 of the result stay empty.
  std::vector<std::size_t> taker(samples_->places(), kNone);
  std::vector<bool> gone(samples_->places());
  bool any = false;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto it = samples_->find(names[k]);
    if (it == samples_->end()) continue;
    const std::size_t place = samples_->place(it);
    if (taker[place] != kNone) continue;
    taker[place] = k;
    gone[place] = true;
    any = true;
  }
  if (!any) return out;  // nothing changes, and columns shared with other solutions stay shared
  std::vector<Column> taken = samples_.write().erase_marked(gone);
  std::size_t next = 0;
  // Pairs columns with names by walking the places upward, which relies on erase_marked returning
  // the columns in that same order. In the example a comes out first and goes to entry 1, then c
  // goes to entry 0.
  for (const std::size_t k : taker) {
    if (k != kNone) out[k] = std::move(taken[next++]);
  }
  return out;
}

// ---- the shared columns ----

void Solution::SharedColumns::assign(Columns columns) { p_ = std::make_shared<Columns>(std::move(columns)); }

Solution::Columns Solution::SharedColumns::take() {
  // The shared empty columns take the pointer's place, so it is not null afterwards. Moving it out
  // also leaves `held` as the only owner when no copy shares the columns. Taking from a solution
  // that still has the shared empty ones copies them, as the static pointer owns them too.
  std::shared_ptr<Columns> held = std::exchange(p_, none());
  // Taken from the copies that share it: copied, which leaves theirs as they are.
  return tessaro_util::holds_alone(held) ? std::move(*held) : Columns(*held);
}

const std::shared_ptr<Solution::Columns>& Solution::SharedColumns::none() {
  // Created once, on first use. The static pointer is itself an owner, so a solution that starts
  // with these columns is not their sole holder.
  static const std::shared_ptr<Columns> empty = std::make_shared<Columns>();
  return empty;
}

// ---- reading ----

std::size_t Solution::num_rows() const noexcept {
  // Reads one length and does not compare the columns; check_columns does that.
  return samples_->empty() ? counts_.size() : samples_->begin()->second.size();
}

unsigned __int128 Solution::num_samples() const noexcept {
  unsigned __int128 total = 0;
  // Two counts of 2^63 already add to 2^64, which a 64-bit total would wrap to 0. The 128-bit
  // total could overflow only with more than 2^64 entries.
  for (std::uint64_t c : counts_) total += c;
  return total;
}

std::vector<std::string> Solution::variable_names() const {
  std::vector<std::string> out;
  out.reserve(samples_->size());
  for (const auto& entry : *samples_) out.push_back(entry.first);
  return out;
}

const Column& Solution::column_at(std::size_t j) const {
  return samples_->at_position(j).second;
}

double Solution::index(std::size_t i, std::size_t j) const { return at_row(column_at(j), i); }

double Solution::index(std::size_t i, std::string_view name) const {
  const auto it = samples_->find(name);
  // The name is tested before the length, so a failed search is not dereferenced. Unlike the
  // overload by position, a row out of range is a fault here and not an IndexOutOfBounds error.
  TESSARO_CHECK(it != samples_->end() && i < it->second.size(), "reading a value the solution does not have");
  return it->second[i];
}

Assignment Solution::assignment(std::size_t row, std::string_view name) const {
  const auto it = samples_->find(name);
  TESSARO_CHECK(it != samples_->end() && row < it->second.size(), "reading a value the solution does not have");
  return it->second.as_assignment(row);
}

Assignment Solution::assignment_at(std::size_t row, std::string_view name) const {
  const std::size_t rows = num_rows();
  if (row >= rows) {
    throw TessaroError(ErrorKind::IndexOutOfBounds, std::to_string(row) + ", is " + std::to_string(rows));
  }
  const auto it = samples_->find(name);
  if (it == samples_->end()) throw TessaroError(ErrorKind::VariableNotExisting, tessaro_types::excerpt(name));
  // The first test used the first column's length; this one guards the named column itself, which
  // may be shorter.
  check_row(row, it->second.size());
  return it->second.as_assignment(row);
}

Assignment Solution::assignment_at(std::size_t row, std::size_t col) const {
  // Called for its range check alone; the view it returns is dropped.
  sample_at(row);
  if (col >= samples_->size()) {
    throw TessaroError(ErrorKind::IndexOutOfBounds,
                       std::to_string(col) + ", sample length is " + std::to_string(samples_->size()));
  }
  const Column& column = column_at(col);
  check_row(row, column.size());
  return column.as_assignment(row);
}

SampleView Solution::sample_at(std::size_t row) const {
  const std::size_t rows = num_rows();
  if (row >= rows) {
    throw TessaroError(ErrorKind::IndexOutOfBounds,
                       std::to_string(row) + ", number of samples is " + std::to_string(rows));
  }
  return SampleView(*this, row);
}

std::optional<double> Solution::value(std::size_t row, std::string_view name) const {
  // Only a missing row gives an empty answer. A name that is not a column still fails the check in
  // index().
  if (row >= num_rows()) return std::nullopt;
  return index(row, name);
}

std::optional<SampleView> Solution::sample(std::size_t row) const noexcept {
  if (row >= num_rows()) return std::nullopt;
  return SampleView(*this, row);
}

std::vector<SampleView> Solution::samples() const {
  std::vector<SampleView> out;
  const std::size_t rows = num_rows();
  out.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i) out.emplace_back(*this, i);
  return out;
}

std::optional<ResultView> Solution::result(std::size_t row) const noexcept {
  if (row >= num_rows()) return std::nullopt;
  return ResultView(*this, row);
}

std::vector<ResultView> Solution::results() const {
  std::vector<ResultView> out;
  const std::size_t rows = num_rows();
  out.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i) out.emplace_back(*this, i);
  return out;
}

std::optional<std::vector<SampleView>> Solution::best() const {
  if (!feasible_ || !obj_values_) return std::nullopt;
  // The replace_ setters accept lists of any length, so only the rows that both lists cover are
  // considered. With 5 flags and 3 objective values, rows 3 and 4 cannot be among the best.
  const std::size_t n = std::min(obj_values_->size(), feasible_->size());
  // The best number among the feasible values; a NaN is never best while a feasible value is a
  // number.
  bool any_feasible = false;
  // Kept apart from any_feasible, because an empty best after the loop can mean two things: no
  // feasible row, which answers as absent, or feasible rows whose values are all NaN, which are
  // returned.
  std::optional<double> best;
  for (std::size_t i = 0; i < n; ++i) {
    if (!(*feasible_)[i]) continue;
    any_feasible = true;
    const double v = (*obj_values_)[i];
    if (std::isnan(v)) continue;
    if (!best || (sense_ == Sense::Minimize ? v < *best : v > *best)) best = v;
  }
  if (!any_feasible) return std::nullopt;
  constexpr double epsilon = 2.220446049250313e-16;
  // Every feasible value is NaN: those rows are the best. Otherwise the rows whose value ties with
  // the best: within 2^-52, absolutely or relatively, where both are finite (+0.0 and -0.0 tie);
  // equal where one is infinite.
  const auto ties = [&](double v) {
    if (!best) return std::isnan(v);
    const double b = *best;
    // Two equal infinities would differ by NaN and fail the comparisons below, so they are
    // compared directly. A NaN value lands here as well and equals nothing, which keeps it out
    // when a number is best.
    if (!std::isfinite(v) || !std::isfinite(b)) return v == b;
    const double diff = std::fabs(v - b);
    // The absolute test serves values near zero: 1e-16 ties with a best of 0. The relative one
    // serves larger values: at 100 the allowance is about 2.2e-14, so the next float up, about
    // 1.4e-14 away, ties, and the one after it does not.
    return diff <= epsilon || diff <= epsilon * std::fmax(std::fabs(v), std::fabs(b));
  };
  std::vector<SampleView> out;
  for (std::size_t i = 0; i < n; ++i) {
    // A second pass is needed because the final best is known only after the first; walking upward
    // gives the rows in ascending order.
    if ((*feasible_)[i] && ties((*obj_values_)[i])) out.emplace_back(*this, i);
  }
  return out;
}

Solution Solution::extract(std::size_t row) const {
  Solution out(sense_);
  Columns& columns = out.samples_.write();
  // Names come from a set of columns that holds each once, so they can be appended to the empty
  // new set in the same order.
  for (const auto& [name, column] : *samples_) columns.append_new(name, column.extract(row));
  const auto at = [&](const auto& list) {
    // Every list present must reach the row. A shorter one is a fault here, whereas filter_by_mask
    // lets short lists stay short.
    TESSARO_CHECK(row < list.size(), "extracting a row beyond a per-row list");
    return list[row];
  };
  out.counts_.push_back(at(counts_));
  // Builds a vector from a count and a value: one entry holding the value, not the two entries 1
  // and value.
  if (raw_energies_) out.raw_energies_.emplace(1, at(*raw_energies_));
  if (obj_values_) out.obj_values_.emplace(1, at(*obj_values_));
  if (feasible_) out.feasible_.emplace(1, at(*feasible_));
  for (const auto& [name, values] : constraints_) out.constraints_.append(name, std::vector<bool>{at(values)});
  for (const auto& [name, values] : variable_bounds_) out.variable_bounds_.append(name, std::vector<bool>{at(values)});
  // The timing is that of the whole solution, carried over undivided.
  out.timing_ = timing_;
  return out;
}

Solution Solution::filter_by_mask(const std::vector<bool>& mask) const {
  if (mask.size() != num_rows()) {
    throw TessaroError(ErrorKind::Computation, "The mask's length does not match the number of samples");
  }
  // The rows kept, found once for every list.
  std::vector<std::size_t> rows;
  // A mask of true, false, true gives rows 0 and 2. The ascending order is what lets pick() stop
  // at the first row past a list's end.
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i]) rows.push_back(i);
  }
  Solution out(sense_);
  Columns& columns = out.samples_.write();
  for (const auto& [name, column] : *samples_) columns.append_new(name, column.pick(rows));
  // With rows 0 and 2 kept, an objective list of only two values yields just the first, so a list
  // that was too short can remain shorter than the columns.
  out.counts_ = pick(counts_, rows);
  if (raw_energies_) out.raw_energies_ = pick(*raw_energies_, rows);
  if (obj_values_) out.obj_values_ = pick(*obj_values_, rows);
  if (feasible_) out.feasible_ = pick(*feasible_, rows);
  out.constraints_ = constraints_.pick(rows);
  out.variable_bounds_ = variable_bounds_.pick(rows);
  out.timing_ = timing_;
  return out;
}

bool operator==(const Solution& a, const Solution& b) {
  if (!(a.constraints_ == b.constraints_) || !(a.variable_bounds_ == b.variable_bounds_)) return false;
  if (a.feasible_ != b.feasible_) return false;
  // Equal sizes, together with each of a's names being found in b, prove that both have the same
  // names, since names are unique. The lookup by name is what makes column order irrelevant.
  if (a.samples_->size() != b.samples_->size()) return false;
  for (const auto& [name, column] : *a.samples_) {
    auto it = b.samples_->find(name);
    if (it == b.samples_->end() || !(column == it->second)) return false;
  }
  // The vectors compare entry by entry, so a NaN among the energies or objective values makes a
  // solution unequal even to its own copy.
  return a.timing_ == b.timing_ && a.sense_ == b.sense_ && a.counts_ == b.counts_ &&
         a.raw_energies_ == b.raw_energies_ && a.obj_values_ == b.obj_values_;
}

}  // namespace tessaro_core::solution

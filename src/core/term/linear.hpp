// Linear terms: one entry per variable id, ascending.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/term/deferred.hpp"
#include "core/term/nan_sum.hpp"
#include "core/term/small_vector.hpp"
#include "types/enums.hpp"

namespace tessaro_core::term {

struct OneVarTerm {
  std::uint32_t idx;
  double bias;
};

// A sorted list of (id, bias) with binary-search placement; shared by Linear and the rows of
// Quadratic.
//
// Additions (`accumulate`) of an id that the list lacks and that would go far from its end are
// not placed at once, which would shift the entries after it: they go to the list's pending tail
// (core/term/deferred.hpp), and so does every addition after them, without a search. `settle()`
// merges them (the biases of one id summed in the order they came, after the sorted entry's); a
// settled list reads exactly as if each addition had been placed at once. Copies and moves take
// the pending tail as it is.
class SortedTerms {
 public:
  using Terms = SmallVector<OneVarTerm, 2>;

  SortedTerms() noexcept = default;
  SortedTerms(const SortedTerms& other) = default;
  SortedTerms(SortedTerms&& other) noexcept
      : terms_(std::move(other.terms_)), pending_(std::exchange(other.pending_, 0)) {}
  SortedTerms& operator=(const SortedTerms& other) = default;
  SortedTerms& operator=(SortedTerms&& other) noexcept {
    if (this != &other) {
      terms_ = std::move(other.terms_);
      pending_ = std::exchange(other.pending_, 0);
    }
    return *this;
  }

  // Merges the pending entries; never fails.
  void settle() noexcept {
    if (pending_ != 0) [[unlikely]] merge();
  }
  bool settled() const noexcept { return pending_ == 0; }

  // The reads below require a settled list (a fault otherwise).
  const Terms& terms() const {
    check_settled();
    return terms_;
  }
  Terms& terms() noexcept {
    settle();
    return terms_;
  }
  std::size_t size() const {
    check_settled();
    return terms_.size();
  }
  // A pending entry always ends as an entry: no merge is needed to tell.
  bool empty() const noexcept { return terms_.empty(); }

  struct Found {
    bool found;
    std::size_t position;  // where the id is, or where it would keep the order
  };
  Found find(std::uint32_t id) const;

  void insert(std::size_t position, std::uint32_t id, double bias);
  void insert_empty(std::size_t position, std::uint32_t id) { insert(position, id, 0.0); }
  // Appends above every id present.
  void push_back(std::uint32_t id, double bias) {
    settle();
    terms_.push_back({id, bias});
  }
  void push_back_empty(std::uint32_t id) { push_back(id, 0.0); }
  // Appends the entries `fill(OneVarTerm* at)` writes from `at` on, at most `most`, their ids
  // ascending above every id present; `fill` returns their count.
  template <typename Fill>
  void append_from(std::size_t most, Fill&& fill) {
    settle();
    terms_.append_from(most, std::forward<Fill>(fill));
  }

  // The stored bias, or DEFAULT_BIAS.
  const double& at(std::uint32_t id) const;
  // The slot of the bias, inserted with 0.0 when missing.
  double& slot(std::uint32_t id);

  // Every bias is zero (NaN never is); true when empty.
  bool is_zero() const;

  // Room for `more` additions: as many additions then allocate nothing and cannot fail.
  void make_room(std::size_t more) { terms_.reserve_more(more); }

  // A fault unless the list is whole: the entries before the pending tail ascend strictly, the
  // tail is no longer than the list, and no id, pending or not, is below `lowest`.
  void check_invariants(std::uint32_t lowest = 0) const;

 protected:
  // Adds `bias` to the entry of `id`; a missing entry starts as `fresh`. O(log n) amortised
  // whatever the order of the ids.
  void accumulate(std::uint32_t id, double bias, double fresh) {
    if (append(id, fresh)) [[likely]] return;
    accumulate_placed(id, bias, fresh);
  }
  // Terms mostly come in ascending order: a term past the last one of a settled list is placed
  // without a search (the list stays settled). False, with nothing changed, for any other.
  [[gnu::always_inline]] bool append(std::uint32_t id, double fresh) {
    const std::size_t n = terms_.size();
    if (pending_ != 0 || (n != 0 && terms_[n - 1].idx >= id)) return false;
    terms_.push_back({id, fresh});
    return true;
  }

 private:
  void check_settled() const {
    if (pending_ != 0) [[unlikely]] deferral::read_unsettled();
  }
  // `accumulate` past its common case.
  void accumulate_placed(std::uint32_t id, double bias, double fresh);
  void merge() noexcept;

  Terms terms_;
  // The count of pending entries at the end of `terms_`.
  std::uint32_t pending_ = 0;
};

class Neighborhood : public SortedTerms {
 public:
  // Adds `bias` to the column of `id`; a missing column starts as 0.0 + bias.
  void add(std::uint32_t id, double bias) { accumulate(id, bias, 0.0 + bias); }
  // `add` when `id` comes past the last column of a settled row; false, nothing changed, otherwise.
  bool append(std::uint32_t id, double bias) { return SortedTerms::append(id, 0.0 + bias); }
};

class Linear : public SortedTerms {
 public:
  Linear() = default;
  // Empty when the bias is zero.
  static Linear for_var(std::uint32_t id, double bias);
  // Two terms; one id twice gives its sum (an empty store when the sum is zero).
  static Linear for_vars(std::uint32_t a, double bias_a, std::uint32_t b, double bias_b);

  // A zero bias changes nothing; an existing entry keeps its place even when it becomes zero.
  void add(std::uint32_t id, double bias) {
    if (bias != 0.0) accumulate(id, bias, bias);
  }
  // On failure nothing is changed.
  Linear& operator+=(const Linear& other);

  const double& operator[](std::uint32_t id) const { return at(id); }

  // A zero factor empties the store.
  Linear& operator*=(double factor);
  Linear operator-() const;
  // Flips the sign of every bias.
  void negate() noexcept;

  // Position by position: equal ids and biases (a stored zero entry counts).
  friend bool operator==(const Linear& a, const Linear& b);
};

}  // namespace tessaro_core::term

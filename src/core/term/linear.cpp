#include "core/term/linear.hpp"

#include <algorithm>

#include "error/fault.hpp"

namespace tessaro_core::term {
namespace deferral {

void read_unsettled() { tessaro_error::raise_fault("a term store was read while it held additions back"); }

}  // namespace deferral

void SortedTerms::merge() noexcept {
  // The biases of one id are summed in the order they came, after the sorted entry's, which came
  // before any of them, as each would have been added to the entry.
  const std::size_t n = terms_.size();
  const std::size_t kept = deferral::merge_pending(
      terms_.data(), n, n - pending_, [](const OneVarTerm& t) { return t.idx; },
      [](OneVarTerm& into, const OneVarTerm& added) { into.bias = sum_of(into.bias, added.bias); });
  terms_.truncate(kept);
  pending_ = 0;
#ifdef TESSARO_CHECK_STORES
  check_invariants();
#endif
}

void SortedTerms::accumulate_placed(std::uint32_t id, double bias, double fresh) {
  const std::size_t n = terms_.size();
  if (pending_ != 0) {
    // Not searched: the merge finds the sorted entry of the id, if any, and adds to it (`fresh`
    // differs from `bias` in a NaN's payload bits at most, which a sum with a NaN does not keep).
    terms_.push_back({id, fresh});
    ++pending_;
    if (deferral::merge_due(n + 1 - pending_, pending_)) merge();
    return;
  }
  OneVarTerm* d = terms_.data();
  OneVarTerm* it = std::lower_bound(d, d + n, id, [](const OneVarTerm& t, std::uint32_t key) { return t.idx < key; });
  if (it != d + n && it->idx == id) {
    it->bias = sum_of(it->bias, bias);
    return;
  }
  const auto position = static_cast<std::size_t>(it - d);
  if (n - position <= deferral::kShiftAtOnce) {
    terms_.insert_at(position, OneVarTerm{id, fresh});
    return;
  }
  terms_.push_back({id, fresh});
  pending_ = 1;
}

SortedTerms::Found SortedTerms::find(std::uint32_t id) const {
  check_settled();
  // Terms mostly come in ascending order: one past the last is placed without a search.
  if (terms_.size() == 0 || terms_[terms_.size() - 1].idx < id) return {false, terms_.size()};
  auto it = std::lower_bound(terms_.begin(), terms_.end(), id,
                             [](const OneVarTerm& term, std::uint32_t key) { return term.idx < key; });
  const auto position = static_cast<std::size_t>(it - terms_.begin());
  return {it != terms_.end() && it->idx == id, position};
}

void SortedTerms::insert(std::size_t position, std::uint32_t id, double bias) {
  settle();
  terms_.insert_at(std::min(position, terms_.size()), OneVarTerm{id, bias});
}

const double& SortedTerms::at(std::uint32_t id) const {
  Found f = find(id);
  return f.found ? terms_[f.position].bias : tessaro_types::DEFAULT_BIAS;
}

double& SortedTerms::slot(std::uint32_t id) {
  settle();
  Found f = find(id);
  if (!f.found) insert_empty(f.position, id);
  return terms_[f.position].bias;
}

void SortedTerms::check_invariants(std::uint32_t lowest) const {
  TESSARO_CHECK(pending_ <= terms_.size(), "a term list's pending tail is longer than the list");
  const std::size_t sorted = terms_.size() - pending_;
  for (std::size_t k = 1; k < sorted; ++k) {
    TESSARO_CHECK(terms_[k - 1].idx < terms_[k].idx, "a term list's sorted entries do not ascend strictly");
  }
  for (const OneVarTerm& term : terms_) TESSARO_CHECK(term.idx >= lowest, "a term lies below the lowest id of its list");
}

bool SortedTerms::is_zero() const {
  const Terms& all = terms();
  return std::all_of(all.begin(), all.end(), [](const OneVarTerm& t) { return t.bias == 0.0; });
}

Linear Linear::for_var(std::uint32_t id, double bias) {
  Linear linear;
  if (bias != 0.0) linear.push_back(id, bias);
  return linear;
}

Linear Linear::for_vars(std::uint32_t a, double bias_a, std::uint32_t b, double bias_b) {
  if (a == b) return for_var(a, bias_a + bias_b);
  Linear linear;
  linear.terms().reserve(2);
  if (a < b) {
    linear.push_back(a, bias_a);
    linear.push_back(b, bias_b);
  } else {
    linear.push_back(b, bias_b);
    linear.push_back(a, bias_a);
  }
  return linear;
}

Linear& Linear::operator+=(const Linear& other) {
  if (this == &other) {
    Linear copy = other;
    return *this += copy;
  }
  make_room(other.size());
  for (const OneVarTerm& term : other.terms()) add(term.idx, term.bias);
  return *this;
}

Linear& Linear::operator*=(double factor) {
  if (factor == 0.0) {
    terms().reset();
    return *this;
  }
  // Only a NaN factor can meet a NaN bias; the plain loop is the one the compiler vectorises.
  if (std::isnan(factor)) [[unlikely]] {
    for (OneVarTerm& term : terms()) term.bias = product_keeping(term.bias, factor);
  } else {
    for (OneVarTerm& term : terms()) term.bias *= factor;
  }
  return *this;
}

Linear Linear::operator-() const {
  Linear negated = *this;
  negated.negate();
  return negated;
}

void Linear::negate() noexcept {
  for (OneVarTerm& term : terms()) term.bias = -term.bias;
}

bool operator==(const Linear& a, const Linear& b) {
  const Linear::Terms& x = a.terms();
  const Linear::Terms& y = b.terms();
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](const OneVarTerm& p, const OneVarTerm& q) { return p.idx == q.idx && p.bias == q.bias; });
}

}  // namespace tessaro_core::term

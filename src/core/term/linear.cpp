#include "core/term/linear.hpp"

#include <algorithm>
#include <mutex>

#include "core/term/radix_sort.hpp"

namespace tessaro_core::term {
namespace {

// An id that misses goes in at once when at most this many entries follow its place.
constexpr std::size_t kShiftAtOnce = 32;
// Pending entries are merged once they outnumber the sorted ones and this count.
constexpr std::size_t kPendingAtLeast = 64;

bool by_id(const OneVarTerm& a, const OneVarTerm& b) noexcept { return a.idx < b.idx; }

// The merges of const reads; they are rare (once after a run of additions), so one lock serves
// every store.
std::mutex& merge_lock() noexcept {
  static std::mutex lock;
  return lock;
}

}  // namespace

void SortedTerms::settle_shared() const noexcept {
  const std::lock_guard<std::mutex> guard(merge_lock());
  if (pending_.load(std::memory_order_relaxed) == 0) return;  // merged by another reader meanwhile
  merge();
  pending_.store(0, std::memory_order_release);
}

void SortedTerms::merge() const noexcept {
  OneVarTerm* d = terms_.data();
  const std::size_t n = terms_.size();
  const std::size_t sorted = n - pending_.load(std::memory_order_relaxed);
  // Stable: the biases of one id keep the order they came in, and are summed in it after the
  // sorted entry's, which came before any of them, as each would have been added to the entry.
  stable_sort_by_key(d + sorted, n - sorted, [](const OneVarTerm& t) { return t.idx; });
  std::size_t out = sorted;
  OneVarTerm* entry = d;
  OneVarTerm* const end = d + sorted;
  for (std::size_t i = sorted; i < n;) {
    const std::uint32_t id = d[i].idx;
    entry = std::lower_bound(entry, end, id, [](const OneVarTerm& t, std::uint32_t key) { return t.idx < key; });
    const bool held = entry != end && entry->idx == id;
    double sum = held ? sum_of(entry->bias, d[i].bias) : d[i].bias;
    for (++i; i < n && d[i].idx == id; ++i) sum = sum_of(sum, d[i].bias);
    if (held) {
      entry->bias = sum;
    } else {
      d[out++] = OneVarTerm{id, sum};
    }
  }
  std::inplace_merge(d, d + sorted, d + out, by_id);
  terms_.truncate(out);
  pending_.store(0, std::memory_order_relaxed);
}

void SortedTerms::accumulate_placed(std::uint32_t id, double bias, double fresh) {
  const std::size_t n = terms_.size();
  const std::size_t pending = pending_.load(std::memory_order_relaxed);
  if (pending != 0) {
    // Not searched: the merge finds the sorted entry of the id, if any, and adds to it (`fresh`
    // differs from `bias` in a NaN's payload bits at most, which a sum with a NaN does not keep).
    terms_.push_back({id, fresh});
    pending_.store(static_cast<std::uint32_t>(pending + 1), std::memory_order_relaxed);
    if (pending + 1 > std::max(n - pending, kPendingAtLeast)) merge();
    return;
  }
  OneVarTerm* d = terms_.data();
  OneVarTerm* it = std::lower_bound(d, d + n, id, [](const OneVarTerm& t, std::uint32_t key) { return t.idx < key; });
  if (it != d + n && it->idx == id) {
    it->bias = sum_of(it->bias, bias);
    return;
  }
  const auto position = static_cast<std::size_t>(it - d);
  if (n - position <= kShiftAtOnce) {
    terms_.insert_at(position, OneVarTerm{id, fresh});
    return;
  }
  terms_.push_back({id, fresh});
  pending_.store(1, std::memory_order_relaxed);
}

SortedTerms::Found SortedTerms::find(std::uint32_t id) const noexcept {
  settle();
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

const double& SortedTerms::at(std::uint32_t id) const noexcept {
  Found f = find(id);
  return f.found ? terms_[f.position].bias : tessaro_types::DEFAULT_BIAS;
}

double& SortedTerms::slot(std::uint32_t id) {
  Found f = find(id);
  if (!f.found) insert_empty(f.position, id);
  return terms_[f.position].bias;
}

bool SortedTerms::is_zero() const noexcept {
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

bool operator==(const Linear& a, const Linear& b) noexcept {
  const Linear::Terms& x = a.terms();
  const Linear::Terms& y = b.terms();
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](const OneVarTerm& p, const OneVarTerm& q) { return p.idx == q.idx && p.bias == q.bias; });
}

}  // namespace tessaro_core::term

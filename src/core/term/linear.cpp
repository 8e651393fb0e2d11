#include "core/term/linear.hpp"

#include <algorithm>


namespace tessaro_core::term {

SortedTerms::Found SortedTerms::find(std::uint32_t id) const noexcept {
  // Terms mostly come in ascending order: one past the last is placed without a search.
  if (terms_.size() == 0 || terms_[terms_.size() - 1].idx < id) return {false, terms_.size()};
  auto it = std::lower_bound(terms_.begin(), terms_.end(), id,
                             [](const OneVarTerm& term, std::uint32_t key) { return term.idx < key; });
  const auto position = static_cast<std::size_t>(it - terms_.begin());
  return {it != terms_.end() && it->idx == id, position};
}

void SortedTerms::insert(std::size_t position, std::uint32_t id, double bias) {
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
  return std::all_of(terms_.begin(), terms_.end(), [](const OneVarTerm& t) { return t.bias == 0.0; });
}

Linear Linear::for_var(std::uint32_t id, double bias) {
  Linear linear;
  if (bias != 0.0) linear.push_back(id, bias);
  return linear;
}

Linear Linear::for_vars(std::uint32_t a, double bias_a, std::uint32_t b, double bias_b) {
  if (a == b) return for_var(a, bias_a + bias_b);
  Linear linear;
  linear.terms_.reserve(2);
  if (a < b) {
    linear.push_back(a, bias_a);
    linear.push_back(b, bias_b);
  } else {
    linear.push_back(b, bias_b);
    linear.push_back(a, bias_a);
  }
  return linear;
}

void Linear::add(std::uint32_t id, double bias) {
  if (bias == 0.0) return;
  Found f = find(id);
  if (f.found) {
    terms_[f.position].bias += bias;
  } else {
    insert(f.position, id, bias);
  }
}

Linear& Linear::operator+=(const Linear& other) {
  if (this == &other) {
    Linear copy = other;
    return *this += copy;
  }
  for (const OneVarTerm& term : other.terms_) add(term.idx, term.bias);
  return *this;
}

Linear& Linear::operator*=(double factor) {
  if (factor == 0.0) {
    terms_.reset();
    return *this;
  }
  for (OneVarTerm& term : terms_) term.bias *= factor;
  return *this;
}

Linear Linear::operator-() const {
  Linear negated = *this;
  for (OneVarTerm& term : negated.terms_) term.bias = -term.bias;
  return negated;
}

bool operator==(const Linear& a, const Linear& b) noexcept {
  return std::equal(a.terms_.begin(), a.terms_.end(), b.terms_.begin(), b.terms_.end(),
                    [](const OneVarTerm& x, const OneVarTerm& y) { return x.idx == y.idx && x.bias == y.bias; });
}

}  // namespace tessaro_core::term

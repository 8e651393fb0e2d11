#include "core/term/quadratic.hpp"

#include <algorithm>

namespace tessaro_core {
namespace {

const Neighborhood kEmptyRow{};

bool all_read_equal(const Quadratic& stored, const Quadratic& other) noexcept {
  for (const TwoVarTerm& row : stored.rows()) {
    for (const OneVarTerm& column : row.neighborhood.terms()) {
      if (!(other.at(row.idx, column.idx) == column.bias)) return false;
    }
  }
  return true;
}

}  // namespace

Quadratic::RowFound Quadratic::find_row(std::uint32_t id) const noexcept {
  auto it = std::lower_bound(adj_.begin(), adj_.end(), id,
                             [](const TwoVarTerm& row, std::uint32_t key) { return row.idx < key; });
  const auto position = static_cast<std::size_t>(it - adj_.begin());
  return {it != adj_.end() && it->idx == id, position};
}

const Neighborhood& Quadratic::row(std::uint32_t id) const noexcept {
  RowFound f = find_row(id);
  return f.found ? adj_[f.position].neighborhood : kEmptyRow;
}

Neighborhood& Quadratic::row_mut(std::uint32_t id) {
  RowFound f = find_row(id);
  if (!f.found) insert_empty(f.position, id);
  return adj_[f.position].neighborhood;
}

void Quadratic::insert_empty(std::size_t position, std::uint32_t id) {
  adj_.insert(adj_.begin() + static_cast<std::ptrdiff_t>(std::min(position, adj_.size())), TwoVarTerm{id, {}});
}

void Quadratic::push_back_empty(std::uint32_t id) { adj_.push_back(TwoVarTerm{id, {}}); }

const double& Quadratic::at(std::uint32_t i, std::uint32_t j) const noexcept {
  if (i > j) std::swap(i, j);
  RowFound f = find_row(i);
  return f.found ? adj_[f.position].neighborhood.at(j) : tessaro_types::DEFAULT_BIAS;
}

double& Quadratic::slot(std::uint32_t i, std::uint32_t j) {
  if (i > j) std::swap(i, j);
  return row_mut(i).slot(j);
}

void Quadratic::add(std::uint32_t i, std::uint32_t j, double bias) {
  if (bias == 0.0) return;
  slot(i, j) += bias;
}

Quadratic& Quadratic::operator+=(const Quadratic& other) {
  if (this == &other) {
    Quadratic copy = other;
    return *this += copy;
  }
  for (const TwoVarTerm& row : other.adj_) {
    for (const OneVarTerm& column : row.neighborhood.terms()) add(row.idx, column.idx, column.bias);
  }
  return *this;
}

Quadratic& Quadratic::operator*=(double factor) {
  if (factor == 0.0) {
    Rows().swap(adj_);
    return *this;
  }
  for (TwoVarTerm& row : adj_) {
    for (OneVarTerm& column : row.neighborhood.terms()) column.bias *= factor;
  }
  return *this;
}

Quadratic Quadratic::operator-() const {
  Quadratic negated = *this;
  for (TwoVarTerm& row : negated.adj_) {
    for (OneVarTerm& column : row.neighborhood.terms()) column.bias = -column.bias;
  }
  return negated;
}

bool operator==(const Quadratic& a, const Quadratic& b) noexcept { return all_read_equal(a, b) && all_read_equal(b, a); }

bool Quadratic::is_zero() const noexcept {
  return std::all_of(adj_.begin(), adj_.end(), [](const TwoVarTerm& row) { return row.neighborhood.is_zero(); });
}

void Quadratic::clean() {
  for (TwoVarTerm& row : adj_) {
    row.neighborhood.terms().erase_if([](const OneVarTerm& t) { return t.bias == 0.0; });
  }
}

void Quadratic::append_debug(std::string& out) const {
  out += "Quadratic { adj: [";
  bool first = true;
  for (const TwoVarTerm& row : adj_) {
    if (!first) out += ", ";
    first = false;
    out += "TwoVarTerm { idx: ";
    out += std::to_string(row.idx);
    out += ", neighborhood: ";
    row.neighborhood.append_debug(out);
    out += " }";
  }
  out += "] }";
}

std::string Quadratic::debug_text() const {
  std::string out;
  append_debug(out);
  return out;
}

}  // namespace tessaro_core

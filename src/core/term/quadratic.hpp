// Quadratic terms: rows by the smaller id, columns by the larger, both ascending.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/term/linear.hpp"

namespace tessaro_core {

struct TwoVarTerm {
  std::uint32_t idx;
  Neighborhood neighborhood;
};

class Quadratic {
 public:
  using Rows = std::vector<TwoVarTerm>;

  const Rows& rows() const noexcept { return adj_; }
  Rows& rows() noexcept { return adj_; }
  bool empty() const noexcept { return adj_.empty(); }

  // The row of `id`, or a shared empty row.
  const Neighborhood& row(std::uint32_t id) const noexcept;
  // The row of `id`, inserted empty at its place when missing.
  Neighborhood& row_mut(std::uint32_t id);
  void insert_empty(std::size_t position, std::uint32_t id);
  void push_back_empty(std::uint32_t id);

  // The bias of the pair in either order, or DEFAULT_BIAS.
  const double& at(std::uint32_t i, std::uint32_t j) const noexcept;
  const double& operator()(std::uint32_t i, std::uint32_t j) const noexcept { return at(i, j); }
  // The slot of the pair's bias; the row and column are created when missing.
  double& slot(std::uint32_t i, std::uint32_t j);

  // A zero bias changes nothing; an existing column stays even when it becomes zero.
  void add(std::uint32_t i, std::uint32_t j, double bias);
  Quadratic& operator+=(const Quadratic& other);

  // A zero factor empties the store.
  Quadratic& operator*=(double factor);
  Quadratic operator-() const;

  // Every column stored on either side reads the same on the other (absent reads 0.0).
  friend bool operator==(const Quadratic& a, const Quadratic& b) noexcept;

  // Every bias is zero (NaN never is); true when empty.
  bool is_zero() const noexcept;
  // Removes zero columns; rows stay, also when emptied.
  void clean();

  // "Quadratic { adj: [TwoVarTerm { idx: 3, neighborhood: Neighborhood([...]) }] }"
  void append_debug(std::string& out) const;
  std::string debug_text() const;

 private:
  struct RowFound {
    bool found;
    std::size_t position;
  };
  RowFound find_row(std::uint32_t id) const noexcept;

  Rows adj_;
};

}  // namespace tessaro_core

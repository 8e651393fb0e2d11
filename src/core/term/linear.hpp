// Linear terms: one entry per variable id, ascending.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/term/small_vector.hpp"
#include "types/enums.hpp"

namespace tessaro_core::term {

struct OneVarTerm {
  std::uint32_t idx;
  double bias;
};

// A sorted list of (id, bias) with binary-search placement; shared by Linear and the rows of
// Quadratic.
class SortedTerms {
 public:
  using Terms = SmallVector<OneVarTerm, 2>;

  const Terms& terms() const noexcept { return terms_; }
  Terms& terms() noexcept { return terms_; }
  std::size_t size() const noexcept { return terms_.size(); }
  bool empty() const noexcept { return terms_.empty(); }

  struct Found {
    bool found;
    std::size_t position;  // where the id is, or where it would keep the order
  };
  Found find(std::uint32_t id) const noexcept;

  void insert(std::size_t position, std::uint32_t id, double bias);
  void insert_empty(std::size_t position, std::uint32_t id) { insert(position, id, 0.0); }
  void push_back(std::uint32_t id, double bias) { terms_.push_back({id, bias}); }
  void push_back_empty(std::uint32_t id) { push_back(id, 0.0); }

  // The stored bias, or DEFAULT_BIAS.
  const double& at(std::uint32_t id) const noexcept;
  // The slot of the bias, inserted with 0.0 when missing.
  double& slot(std::uint32_t id);

  // Every bias is zero (NaN never is); true when empty.
  bool is_zero() const noexcept;

 protected:
  Terms terms_;
};

class Neighborhood : public SortedTerms {};

class Linear : public SortedTerms {
 public:
  Linear() = default;
  // Empty when the bias is zero.
  static Linear for_var(std::uint32_t id, double bias);
  // Two terms; one id twice gives its sum (an empty store when the sum is zero).
  static Linear for_vars(std::uint32_t a, double bias_a, std::uint32_t b, double bias_b);

  // A zero bias changes nothing; an existing entry keeps its place even when it becomes zero.
  void add(std::uint32_t id, double bias);
  Linear& operator+=(const Linear& other);

  const double& operator[](std::uint32_t id) const noexcept { return at(id); }

  // A zero factor empties the store.
  Linear& operator*=(double factor);
  Linear operator-() const;

  // Position by position: equal ids and biases (a stored zero entry counts).
  friend bool operator==(const Linear& a, const Linear& b) noexcept;
};

}  // namespace tessaro_core::term

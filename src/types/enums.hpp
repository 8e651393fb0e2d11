// The small enumerations every part of the library shares. Each is stored in one byte; its
// number is its order everywhere (sets, iteration, the Python boundary).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro_types {

enum class Vtype : std::uint8_t { Binary = 0, InvertedBinary = 1, Spin = 2, Integer = 3, Real = 4 };
enum class Ctype : std::uint8_t { Unconstrained = 0, Equality = 1, Inequality = 2, LessEqual = 3, GreaterEqual = 4 };
enum class Sense : std::uint8_t { Minimize = 0, Maximize = 1 };
enum class Comparator : std::uint8_t { Eq = 0, Le = 1, Ge = 2 };
// Which value list of a solution a statistic reads.
enum class ValueSource : std::uint8_t { RawEnergies = 0, ObjValues = 1 };

inline constexpr int kNumVtypes = 5;
inline constexpr int kNumCtypes = 5;

// The coefficient of every term a store does not hold.
inline constexpr double DEFAULT_BIAS = 0.0;

// Plain texts: "Binary", ..., "Minimize", "==", "<=", ">=", "raw_energies", "obj_values".
std::string_view to_string(Vtype value) noexcept;
std::string_view to_string(Ctype value) noexcept;
std::string_view to_string(Sense value) noexcept;
std::string_view to_string(Comparator value) noexcept;
std::string_view to_string(ValueSource value) noexcept;

// The variant name of a comparator: "Eq", "Le", "Ge".
std::string_view variant_name(Comparator value) noexcept;

// Iterates over the five variable types in number order, from either end.
class VtypeIter {
 public:
  // The number of values not produced yet.
  int num_remaining() const noexcept { return back_ - front_; }
  bool next(Vtype& out) noexcept {
    if (front_ == back_) return false;
    out = static_cast<Vtype>(front_++);
    return true;
  }
  bool next_back(Vtype& out) noexcept {
    if (front_ == back_) return false;
    out = static_cast<Vtype>(--back_);
    return true;
  }

 private:
  int front_ = 0;
  int back_ = kNumVtypes;
};

}  // namespace tessaro_types

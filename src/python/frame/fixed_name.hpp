// Texts as template arguments (`FixedString`): `Adapter<PyEnvironment, "_env", "Expected
// (Py)Environment">`, `Method<"get_linear($self, var)", ...>`. Texts joined at compile time stay
// null-terminated.
#pragma once

#include <array>
#include <cstddef>

#include "types/fixed_string.hpp"

namespace tessaro_python::frame {

using tessaro_types::FixedString;

// The texts one after the other, null-terminated, copied by index as FixedString copies them.
template <FixedString... Parts>
consteval auto join() {
  std::array<char, (Parts.size + ... + 1)> out{};
  std::size_t at = 0;
  (
      [&] {
        for (std::size_t i = 0; i < Parts.size; ++i) out[at++] = Parts.text[i];
      }(),
      ...);
  return out;
}

// Whether two null-terminated texts are equal, at compile time.
constexpr bool same_text(const char* a, const char* b) {
  for (std::size_t i = 0;; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == '\0') return true;
  }
}

template <FixedString... Parts>
inline constexpr auto joined = join<Parts...>();

}  // namespace tessaro_python::frame

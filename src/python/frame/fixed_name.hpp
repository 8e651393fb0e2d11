// A text as a template argument: `Adapter<PyEnvironment, "_env", "Expected (Py)Environment">`,
// `Method<"get_linear($self, var)", ...>`. Texts joined at compile time stay null-terminated.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tessaro_python::frame {

template <std::size_t N>
struct FixedName {
  constexpr FixedName(const char (&source)[N]) noexcept {  // NOLINT: implicit
    for (std::size_t i = 0; i < N; ++i) text[i] = source[i];
  }
  constexpr std::string_view view() const noexcept { return {text, N - 1}; }
  static constexpr std::size_t size = N - 1;
  char text[N]{};
};

// The texts one after the other, null-terminated.
// Texts are copied by index: a sanitized build cannot evaluate the library's copies of the
// characters of template arguments at compile time.
template <FixedName... Parts>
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

template <FixedName... Parts>
inline constexpr auto joined = join<Parts...>();

}  // namespace tessaro_python::frame

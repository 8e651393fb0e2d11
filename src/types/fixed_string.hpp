// A text as a template argument: a message's field name (`wire::field<1, "version", ...>`), a
// pass's identifier, a member's text signature (`frame::Method<"get_linear($self, var)", ...>`).
#pragma once

#include <cstddef>
#include <string_view>

namespace tessaro_types {

template <std::size_t N>
struct FixedString {
  // Copied by index: a sanitized build cannot evaluate the library's copies of the characters of
  // template arguments at compile time.
  constexpr FixedString(const char (&source)[N]) noexcept {  // NOLINT: implicit
    for (std::size_t i = 0; i < N; ++i) text[i] = source[i];
  }
  constexpr std::string_view view() const noexcept { return {text, N - 1}; }
  static constexpr std::size_t size = N - 1;
  char text[N]{};
};

}  // namespace tessaro_types

// A text as a template argument: `Adapter<PyEnvironment, "_env", "Expected (Py)Environment">`,
// `Method<"get_linear($self, var)", ...>`. Texts joined at compile time stay null-terminated.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace tessaro_python::frame {

template <std::size_t N>
struct FixedName {
  constexpr FixedName(const char (&source)[N]) noexcept { std::copy_n(source, N, text); }  // NOLINT: implicit
  constexpr std::string_view view() const noexcept { return {text, N - 1}; }
  static constexpr std::size_t size = N - 1;
  char text[N]{};
};

// The texts one after the other, null-terminated.
template <FixedName... Parts>
consteval auto join() {
  std::array<char, (Parts.size + ... + 1)> out{};
  std::size_t at = 0;
  ((std::copy_n(Parts.text, Parts.size, out.data() + at), at += Parts.size), ...);
  return out;
}

template <FixedName... Parts>
inline constexpr auto joined = join<Parts...>();

}  // namespace tessaro_python::frame

// Test-only probe: reads doubles as 16-hex-digit bit patterns from stdin, one per line, and
// writes "<plain>\t<debug>\t<mps>\n" for each, so a Python test can compare many values in one call.
#include "types/number_text.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

int main() {
  std::string input;
  char chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) input.append(chunk, n);

  std::string out;
  std::string_view rest = input;
  for (std::size_t line = 1; !rest.empty(); ++line) {
    const std::size_t newline = rest.find('\n');
    const std::string_view pattern = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    std::uint64_t bits = 0;
    const auto [end, error] = std::from_chars(pattern.data(), pattern.data() + pattern.size(), bits, 16);
    if (pattern.size() != 16 || error != std::errc() || end != pattern.data() + pattern.size()) {
      std::fprintf(stderr, "number_text_probe: line %zu is not 16 hex digits\n", line);
      return 2;
    }
    const double x = std::bit_cast<double>(bits);
    tessaro_types::append_plain(out, x);
    out += '\t';
    tessaro_types::append_debug(out, x);
    out += '\t';
    tessaro_types::append_number(out, tessaro_types::write_mps, x);
    out += '\n';
    if (out.size() > (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

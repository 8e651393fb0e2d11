/*
 * Builds the result in a second string, so a text without a match is left as it is.
 */
#include "types/text_replace.hpp"

namespace tessaro_types {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = text.find(from);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t start = 0;
  for (; at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out += to;
    // Continuing after the match turns "aaa" into "ba" for "aa" -> "b".
    start = at + from.size();
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

}  // namespace tessaro_types

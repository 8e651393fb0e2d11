/*
 * Shortens input texts for quoting in messages.
 */
#include "types/excerpt.hpp"

#include "types/unicode.hpp"

namespace tessaro_types {

void append_excerpt(std::string& out, std::string_view text) {
  const std::string_view kept = code_point_prefix(text, kExcerptLength);
  out += kept;
  // Fewer bytes kept means something was cut; exactly 200 scalar values get no ellipsis.
  if (kept.size() < text.size()) out += "\u2026";
}

std::string excerpt(std::string_view text) {
  std::string out;
  append_excerpt(out, text);
  return out;
}

}  // namespace tessaro_types

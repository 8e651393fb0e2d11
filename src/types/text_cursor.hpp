// Writing to the end of a string through a pointer, for writers of many short pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "types/number_text.hpp"

namespace tessaro_types {

// Copies `text` to w and returns its end. Texts of up to 16 characters, the most common pieces
// (names, separators), move in two overlapping blocks of a fixed size rather than by a call.
inline char* put(char* w, std::string_view text) noexcept {
  const std::size_t n = text.size();
  const char* const from = text.data();
  if (n >= 8 && n <= 16) {
    std::memcpy(w, from, 8);
    std::memcpy(w + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(w, from, 4);
    std::memcpy(w + n - 4, from + n - 4, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) w[i] = from[i];
  } else {
    std::memcpy(w, from, n);
  }
  return w + n;
}

// Appends to a string through a pointer: room is made a block at a time (the string grows by a
// block, then the block is written over), so a writer checks for room once a line instead of
// growing the string for every piece. The string has its final size once the cursor is gone.
class TextCursor {
 public:
  explicit TextCursor(std::string& out) noexcept : out_(out), at_(out.data() + out.size()), end_(at_) {}
  TextCursor(const TextCursor&) = delete;
  TextCursor& operator=(const TextCursor&) = delete;
  ~TextCursor() { out_.resize(static_cast<std::size_t>(at_ - out_.data())); }

  // Where the next character goes, with at least n characters free from there on.
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n) grow(n);
    return at_;
  }
  // The text ends at `end` (between room()'s place and n characters on).
  void advance(char* end) noexcept { at_ = end; }

  // A piece written on its own, for a writer that needs no more than one piece at a time.
  void append(std::string_view text) { advance(put(room(text.size()), text)); }
  void append(char c) {
    char* w = room(1);
    *w = c;
    advance(w + 1);
  }
  void append_number(NumberForm form, double x) { advance(form(room(kNumberTextMost), x)); }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;

  // Out of the way of the writers' loops, which call room() for every piece.
  [[gnu::noinline]] void grow(std::size_t n) {
    const std::size_t at = static_cast<std::size_t>(at_ - out_.data());
    out_.resize(at + std::max(n, kBlock));
    at_ = out_.data() + at;
    end_ = out_.data() + out_.size();
  }

  std::string& out_;
  char* at_;   // where the text ends
  char* end_;  // where the string ends
};

}  // namespace tessaro_types

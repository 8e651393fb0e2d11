// Writing at a pointer: pieces copied whole whatever their size, a cursor that grows its string a
// block at a time and ends at the last piece, and the packed name table that writers read.
#include "types/text_cursor.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "translate/term_variables.hpp"

namespace {

using tessaro_types::put;
using tessaro_types::TextCursor;

TEST(TextCursor, PutCopiesEveryLengthAndNothingMore) {
  std::string source;
  for (int k = 0; k < 40; ++k) source += static_cast<char>('a' + k % 26);
  for (std::size_t n = 0; n < source.size(); ++n) {
    std::string target(64, '#');
    char* end = put(target.data() + 3, std::string_view(source).substr(1, n));
    EXPECT_EQ(end, target.data() + 3 + n);
    EXPECT_EQ(target, "###" + source.substr(1, n) + std::string(61 - n, '#')) << n;
  }
}

TEST(TextCursor, PiecesAcrossBlocksAsAppendsWriteThem) {
  std::mt19937 rng(3);
  std::string expected = "head ";
  std::string out = expected;
  {
    TextCursor cursor(out);
    for (int k = 0; k < 40000; ++k) {
      const std::string piece(rng() % 70, static_cast<char>('A' + k % 26));
      if (k % 3 == 0) {
        // More room asked for than written, as a writer does for a number of unknown length.
        char* w = cursor.room(piece.size() + 400);
        cursor.advance(put(w, piece));
      } else if (k % 3 == 1) {
        cursor.append(piece);
        cursor.append('|');
        expected += piece + '|';
        continue;
      } else {
        cursor.append_number(tessaro_types::write_plain, static_cast<double>(k) / 8);
        cursor.append(piece);
        expected += tessaro_types::plain_text(static_cast<double>(k) / 8);
      }
      expected += piece;
    }
  }
  EXPECT_EQ(out, expected);
  {
    TextCursor untouched(out);
    untouched.room(100000);
  }
  EXPECT_EQ(out, expected);
}

TEST(PackedNames, ShortAndLongNamesReadBackByNumber) {
  tessaro_translate::PackedNames names;
  const std::string names_in[] = {"", "x", "fifteen_chars_x", "sixteen_chars_xy", std::string(1000, 'n'), "y2"};
  std::size_t chars = 0;
  for (const std::string& name : names_in) {
    const std::uint32_t number = names.add(name);
    EXPECT_EQ(number, names.size() - 1);
    chars += name.size();
  }
  EXPECT_EQ(names.size(), std::size(names_in));
  EXPECT_EQ(names.chars(), chars);
  for (std::uint32_t k = 0; k < names.size(); ++k) EXPECT_EQ(names[k], names_in[k]);
}

}  // namespace

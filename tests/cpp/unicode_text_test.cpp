// The Unicode primitives of the text parsers: White_Space trimming and splitting, full upper-casing
// and the numeric characters. The upper-case table was checked against Python's str.upper() for
// every code point when it was generated; these cases pin the places keywords depend on.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "types/numeric_chars.hpp"
#include "types/text_case.hpp"
#include "types/unicode.hpp"
#include "types/white_space.hpp"

namespace {

using namespace tessaro_types;

std::string utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

TEST(UnicodeText, TrimsTheWhiteSpaceProperty) {
  const char32_t white[] = {0x9,    0xA,    0xB,    0xC,    0xD,    0x20,   0x85,   0xA0,   0x1680,
                            0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                            0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : white) {
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(trim_white_space(utf8(c) + "x y" + utf8(c) + utf8(c)), "x y") << std::hex << static_cast<unsigned>(c);
  }
  int count = 0;
  for (char32_t c = 0; c < 0x110000; ++c) count += is_white_space(c);
  EXPECT_EQ(count, 25);
  for (char32_t c : {0x200B, 0xFEFF, 0x1C, 0x1F, 0x180E, 0x0}) {
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(trim_white_space(utf8(c) + "x" + utf8(c)), utf8(c) + "x" + utf8(c)) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_EQ(trim_white_space(" \t\r\n "), "");
  // Malformed and cut sequences are never white space.
  const std::pair<std::string_view, std::string_view> malformed[] = {
      {"\xe3\x80", "\xe3\x80"},         {"\x80", "\x80"}, {"\xa0", "\xa0"},
      {"\xe2\x80\xa8\x80", "\x80"},      {"\xff\xc2\xa0", "\xff"},
      {"\xc2\xa0\xe3\x80", "\xe3\x80"}, {"\x80\x80\x80\xa0", "\x80\x80\x80\xa0"},
  };
  for (const auto& [text, trimmed] : malformed) EXPECT_EQ(trim_white_space(text), trimmed);
}

TEST(UnicodeText, SplitsWords) {
  std::string_view rest = "\u3000 a\tbc\u2028\xe3\x80 d  ";
  std::vector<std::string_view> words;
  for (std::string_view word; !(word = next_word(rest)).empty();) words.push_back(word);
  EXPECT_EQ(words, (std::vector<std::string_view>{"a", "bc", "\xe3\x80", "d"}));
}

TEST(UnicodeText, UpperCasesFully) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"subject to", "SUBJECT TO"},
      {"\u017fubject to", "SUBJECT TO"},  // long s
      {"\ufb06", "ST"},                   // ligature st
      {"\ufb03", "FFI"},
      {"m\u0131n\u0131m\u0131ze", "MINIMIZE"},  // dotless i
      {"stra\u00dfe", "STRASSE"},
      {"\u0149", "\u02bcN"},
      {"\u0390", "\u0399\u0308\u0301"},
      {"\u01c5\u01c6", "\u01c4\u01c4"},
      {"\u0130i", "\u0130I"},  // no language rules
      {"K\u212a\u00e9\U00010428", "K\u212a\u00c9\U00010400"},
      {"a\xff" "b\xe3\x80", "A\ufffdB\ufffd"},
      {"", ""},
  };
  for (const auto& [text, upper] : cases) EXPECT_EQ(upper_case(text), upper) << text;
}

// The search goes through the upper case a piece at a time: an occurrence is found wherever it
// falls against the pieces' ends, also one that begins or ends inside one character's mapping.
TEST(UnicodeText, FindsInTheUpperCaseWhereverItFalls) {
  struct Case {
    std::string_view piece;
    std::string_view needle;
    bool found;
  };
  const Case cases[] = {
      {"Problem nAme", "PROBLEM NAME", true},
      {"\ufb06", "ST", true},              // one character gives the whole needle
      {"stra\u00dfe", "ASSE", true},       // "SS" from one character
      {"\u0149a", "\u02bcNA", true},       // "\u02bcN" from one character
      {"Problem  Name", "PROBLEM NAME", false},
      {"Problem Nam", "PROBLEM NAME", false},
  };
  for (const Case& c : cases) {
    // Padding that upper-cases to more bytes than it reads moves the occurrence across the pieces.
    std::string text;
    for (int k = 0; k < 700; ++k) {
      const std::string whole = text + std::string(c.piece);
      EXPECT_EQ(upper_case_contains(whole, c.needle), c.found) << c.piece << " after " << k;
      EXPECT_EQ(upper_case(whole).find(c.needle) != std::string::npos, c.found) << c.piece << " after " << k;
      text += k % 3 == 0 ? "\u0149" : "a";
    }
  }
}

TEST(UnicodeText, NumericCharacters) {
  for (char32_t c : {U'0', U'9', U'\u00b2', U'\u00b9', U'\u00bd', U'\u0663', U'\u216b', U'\u2460', U'\U0001d7ce'}) {
    EXPECT_TRUE(is_numeric(c)) << std::hex << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'a', U'_', U'/', U'\u00b7', U'\u00aa', U'\ufffd'}) EXPECT_FALSE(is_numeric(c)) << std::hex << static_cast<unsigned>(c);
}

}  // namespace

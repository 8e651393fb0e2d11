// tessaro_types::to_lower against CPython's str.lower() (fixture lower_case_vectors.txt): every
// assigned scalar value's lower case, and how each one takes part in the final-sigma context.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>

#include "types/unicode.hpp"

namespace {

using tessaro_types::to_lower;

// Encodes one scalar value in one to four bytes: the lead byte marks the length and each further
// byte carries six bits. U+03A3 gives 0xCE 0xA3. The caller must pass a valid scalar value, as
// surrogates and values past U+10FFFF are not checked for.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

// Each of the three takes two bytes in UTF-8, which the comparisons in sigma_class rely on.
const std::string kCapitalSigma = "\u03A3", kSigma = "\u03C3", kFinalSigma = "\u03C2";

// How "A" U+03A3 X and "A" U+03A3 X "B" lower-case, as the fixture's classes name it.
char sigma_class(char32_t x) {
  const std::string alone = to_lower("A" + kCapitalSigma + utf8(x));
  const std::string before_b = to_lower("A" + kCapitalSigma + utf8(x) + "B");
  // The leading "A" becomes the single byte "a", so the sigma's two bytes start at index 1
  // whatever x lower-cases to.
  const bool final_alone = alone.compare(1, 2, kFinalSigma) == 0;
  const bool final_before_b = before_b.compare(1, 2, kFinalSigma) == 0;
  // 'I' means x is skipped, so the "B" behind it decides, as with an apostrophe. 'C' means x
  // itself keeps the sigma medial, as a letter does. 'N' means x ends the word, so "B" no longer
  // counts, as with a space. The one combination left fits no class and gives '?'.
  if (final_alone && !final_before_b) return 'I';
  if (!final_alone && !final_before_b) return 'C';
  if (final_alone && final_before_b) return 'N';
  return '?';
}

TEST(LowerCase, AgreesWithPythonOnEveryAssignedScalarValue) {
  std::ifstream in(TESSARO_FIXTURES_DIR "/lower_case_vectors.txt");
  ASSERT_TRUE(in) << "missing fixture";
  std::unordered_map<char32_t, std::string> lower;
  std::size_t values = 0, mismatches = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    // An "L" line holds a code point and the one or more code points of its lower case, all in
    // hexadecimal. It has to precede the ranges that cover it, because they look it up as they are
    // read.
    if (tag == "L") {
      std::string cp, out;
      fields >> cp;
      for (std::string part; fields >> part;) out += utf8(static_cast<char32_t>(std::stoul(part, nullptr, 16)));
      lower[static_cast<char32_t>(std::stoul(cp, nullptr, 16))] = out;
      continue;
    }
    std::string lo, hi;
    char cls;
    fields >> lo >> hi >> cls;
    // Both ends of the range belong to it, and all its values share one class.
    for (char32_t c = static_cast<char32_t>(std::stoul(lo, nullptr, 16)); c <= std::stoul(hi, nullptr, 16); ++c) {
      ++values;
      const auto found = lower.find(c);
      // A value without an "L" line is expected to stay as it is.
      const std::string expected = found == lower.end() ? utf8(c) : found->second;
      const std::string got = to_lower(utf8(c));
      const char got_class = sigma_class(c);
      if (got != expected || got_class != cls) {
        // Every mismatch is counted, but only the first ten are printed, so a broad failure stays
        // readable.
        if (++mismatches <= 10) {
          ADD_FAILURE() << std::hex << "U+" << static_cast<std::uint32_t>(c) << ": class " << got_class
                        << ", expected " << cls << (got == expected ? "" : "; lower case differs");
        }
      }
    }
  }
  // Without this an empty or cut-off fixture would pass with no mismatches.
  EXPECT_GT(values, 140000u);
  EXPECT_EQ(mismatches, 0u);
}

// Covers what precedes a sigma, which the sweep above holds fixed at "A". A sigma is final only
// with a cased letter before it and none after it, looking past skipped characters. One input
// character may also grow: U+0130 becomes "i" and a combining dot.
TEST(LowerCase, SpecialMappingsInContext) {
  struct Case {
    std::string text, lower;
  };
  // The expected texts are CPython's str.lower() of the inputs.
  const Case cases[] = {
      {"", ""},
      {"Binary-SPIN", "binary-spin"},
      {"\u0130stanbul", "i\u0307stanbul"},
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},               // ΟΔΟΣ: final
      {"\u03A3\u039F\u03A6\u039F\u03A3 x", "\u03C3\u03BF\u03C6\u03BF\u03C2 x"},  // first medial, last final
      {"A\u03A3'B", "a\u03C3'b"},                                           // apostrophe is skipped
      {"A\u03A3.", "a\u03C2."},
      {"1\u03A3", "1\u03C3"},  // a digit is not cased
      {"\u03A3", "\u03C3"},
      {"A\u0301\u03A3", "a\u0301\u03C2"},  // a combining mark before is skipped
      {"\xFF" "A", "\uFFFD" "a"},          // malformed input becomes U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
}

}  // namespace

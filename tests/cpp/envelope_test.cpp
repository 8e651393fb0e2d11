// The "PTA1" and "PTB1" envelopes of Python-written passes' artifacts, and the UTF-8 check their
// text fields go through (against CPython's decoder).
#include "transpiler/envelope.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "error_of.hpp"
#include "fixture_lines.hpp"
#include "hex_bytes.hpp"
#include "types/unicode.hpp"

namespace {

using tessaro_transpiler::ArtifactEnvelope;
using tessaro_transpiler::BackwardEnvelope;
using tessaro_transpiler::Bytes;

// A four-byte tag and a version byte come first, then fields that each follow a big-endian 32-bit
// length: "m", "A", "xy" and the nested envelope. The nested one has length 0x0F = 15, from 5
// header bytes and two fields of 4 + 1 bytes. The outer part takes 25 bytes, so the total is 40.
constexpr const char* kWorked =
    "50 54 41 31 01 00 00 00 01 6D 00 00 00 01 41 00 00 00 02 78 79 00 00 00 0F "
    "50 54 42 31 01 00 00 00 01 6D 00 00 00 01 50";

ArtifactEnvelope worked() { return {"m", "A", {'x', 'y'}, {"m", "P"}}; }

TEST(Envelope, WorkedExampleEncodesAndDecodes) {
  const Bytes bytes = worked().encode();
  EXPECT_EQ(bytes, from_hex(kWorked));
  EXPECT_EQ(bytes.size(), 40u);
  EXPECT_EQ(ArtifactEnvelope::decode(bytes), worked());
  EXPECT_EQ(BackwardEnvelope::decode(from_hex("50 54 42 31 01 00 00 00 01 6D 00 00 00 01 50")),
            (BackwardEnvelope{"m", "P"}));
  // Bytes after the last field are ignored, at the end of both envelopes.
  Bytes longer = bytes;
  longer.insert(longer.end(), {0xFF, 0x00, 0x01});
  EXPECT_EQ(ArtifactEnvelope::decode(longer), worked());
  // The nested length 0x11 = 17 covers the 15 bytes of the inner envelope plus AA BB, while CC
  // lies behind the outer envelope's last field. One input thus has surplus bytes at both levels.
  Bytes nested_longer = from_hex(
      "50 54 41 31 01 00 00 00 01 6D 00 00 00 01 41 00 00 00 02 78 79 00 00 00 11 "
      "50 54 42 31 01 00 00 00 01 6D 00 00 00 01 50 AA BB CC");
  EXPECT_EQ(ArtifactEnvelope::decode(nested_longer), worked());
}

TEST(Envelope, EmptyFieldsAndNonAsciiTextsRoundTrip) {
  // The texts include characters of two, three and four UTF-8 bytes. The 70000 bytes need more
  // than 16 bits of length, and being 0xFF they show that the binary field is not held to UTF-8.
  for (const ArtifactEnvelope& envelope : {ArtifactEnvelope{}, ArtifactEnvelope{"pkg.mod", "Ä€😀", {}, {"", "P"}},
                                           ArtifactEnvelope{"", "", Bytes(70000, 0xFF), {"a.b.c", ""}}}) {
    EXPECT_EQ(ArtifactEnvelope::decode(envelope.encode()), envelope);
  }
  // Empty fields still write their lengths. The nested envelope is then 5 + 4 + 4 = 13 bytes,
  // hence 0D.
  EXPECT_EQ(ArtifactEnvelope{}.encode(),
            from_hex("50 54 41 31 01 00000000 00000000 00000000 0000000D 50 54 42 31 01 00000000 00000000"));
}

TEST(Envelope, DamagedBytesGiveTheirDecodingErrors) {
  // The cases follow the decoding order: tag, version, then each field's length, content and text
  // check. A tag without its version byte is still an invalid header. Text error indexes count
  // from the start of the field, not of the envelope: in 41 E2 82 the unfinished character begins
  // at index 1.
  const struct {
    const char* hex;
    const char* error;
  } cases[] = {
      {"", "invalid artifact header"},
      {"50 54 41 31", "invalid artifact header"},
      {"50 54 42 31 01 00 00 00 01 6D 00 00 00 01 50", "invalid artifact header"},
      {"50 54 41 31 01", "truncated artifact field length"},
      {"50 54 41 31 01 00 00 00", "truncated artifact field length"},
      {"50 54 41 31 02", "unsupported artifact version: 2"},
      {"50 54 41 31 FF 00", "unsupported artifact version: 255"},
      {"50 54 41 31 01 00 00 00 02 6D", "truncated artifact field content"},
      // A length near 2^32 is compared, never added to a position.
      {"50 54 41 31 01 FF FF FF FF 6D", "truncated artifact field content"},
      {"50 54 41 31 01 00 00 00 01 FF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"50 54 41 31 01 00 00 00 01 6D 00 00 00 03 41 E2 82", "incomplete utf-8 byte sequence from index 1"},
      {"50 54 41 31 01 00 00 00 01 6D 00 00 00 01 41 00 00 00 00", "truncated artifact field length"},
      // The nested envelope's errors are the whole decoding's.
      {"50 54 41 31 01 00 00 00 01 6D 00 00 00 01 41 00 00 00 00 00 00 00 05 50 54 42 31 07",
       "unsupported artifact version: 7"},
      {"50 54 41 31 01 00 00 00 01 6D 00 00 00 01 41 00 00 00 00 00 00 00 05 50 54 41 31 01",
       "invalid artifact header"},
      {"50 54 41 31 01 00 00 00 01 6D 00 00 00 01 41 00 00 00 00 00 00 00 0A 50 54 42 31 01 00 00 00 01 C3",
       "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { ArtifactEnvelope::decode(from_hex(c.hex)); }), std::string("decoding failed: ") + c.error)
        << c.hex;
  }
  // The two tags are not interchangeable: the backward decoder refuses the outer envelope's tag.
  EXPECT_EQ(error_of([] { BackwardEnvelope::decode(from_hex("50 54 41 31 01")); }),
            "decoding failed: invalid artifact header");
}

TEST(Envelope, FieldsOfFourGibibytesAreRefused) {
  // This is the largest length a 32-bit prefix can hold. Passing only a size lets the limit be
  // tested without allocating 4 GiB.
  EXPECT_EQ(tessaro_transpiler::envelope_field_length(0xFFFFFFFFu), 0xFFFFFFFFu);
  // Cut to 32 bits, 2^32 would become 0 and the field would look empty, so it must be refused.
  EXPECT_EQ(error_of([] { tessaro_transpiler::envelope_field_length(std::size_t{1} << 32); }),
            "internal Tessaro error: 'artifact field too large for the envelope: 4294967296 bytes'");
}

// Every line of the fixture: CPython's verdict on a byte string, which the check must repeat.
TEST(Envelope, Utf8CheckAgreesWithPythonsDecoder) {
  const std::vector<std::string> lines = fixture_lines("utf8_vectors.txt");
  // A fixture that is missing or cut short must fail here, since the loop below would pass without
  // checking anything.
  ASSERT_GT(lines.size(), 500u);
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string hex, verdict;
    in >> hex >> verdict;
    // The empty byte string is written as "-", because reading words from a stream cannot yield an
    // empty one.
    const Bytes bytes = hex == "-" ? Bytes{} : from_hex(hex);
    const std::string text(bytes.begin(), bytes.end());
    const auto error = tessaro_types::utf8_error(text);
    EXPECT_EQ(tessaro_types::is_utf8(text), verdict == "ok") << line;
    if (verdict == "ok") continue;
    // This has to be an ASSERT: the lines below dereference the error.
    ASSERT_TRUE(error.has_value()) << line;
    std::size_t start = 0;
    in >> start;
    EXPECT_EQ(error->valid_up_to, start) << line;
    if (verdict == "incomplete") {
      // The input ended inside a character that could still be completed, so there is no length of
      // bad bytes to report.
      EXPECT_FALSE(error->error_len.has_value()) << line;
    } else {
      std::size_t end = 0;
      in >> end;
      // The fixture gives start and end positions, the check gives a length: start 3 and end 5
      // would be a length of 2.
      EXPECT_EQ(error->error_len, end - start) << line;
    }
  }
}

}  // namespace

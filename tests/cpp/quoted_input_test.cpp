// Errors that quote the input they refuse (a line, a token, a name, a value) quote at most its
// first 200 characters, then "…": a text of one huge line must not make a message of its size.
// Shorter input is quoted whole, as before.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/solution/solution.hpp"
#include "error_of.hpp"
#include "hex_bytes.hpp"
#include "serializer/versions/v0/environment.hpp"
#include "serializer/versions/v0/solution.hpp"
#include "serializer/versions/v1/solution.hpp"
#include "translate/lp/translator.hpp"
#include "translate/mps/translator.hpp"
#include "translate/qubo/translator.hpp"
#include "transpiler/error.hpp"
#include "types/excerpt.hpp"

namespace {

namespace v0 = tessaro_serializer::versions::v0;
namespace v1 = tessaro_serializer::versions::v1;
using tessaro_core::solution::Solution;
using tessaro_translate::lp::LpTranslator;
using tessaro_translate::mps::MpsTranslator;
using tessaro_translate::qubo::QuboTranslator;
using tessaro_types::excerpt;

const std::string kEllipsis = "\u2026";

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(QuotedInput, CutsAfterTwoHundredCharactersNeverInsideASequence) {
  const std::string a199 = repeat("a", 199);
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"", ""},
      {repeat("a", 200), repeat("a", 200)},
      {repeat("a", 201), repeat("a", 200) + kEllipsis},
      {repeat("a", 10000), repeat("a", 200) + kEllipsis},
      // Characters, not bytes: 200 characters of 201 or 800 bytes stay whole.
      {a199 + "\u00e9", a199 + "\u00e9"},
      {repeat("\U0001F600", 200), repeat("\U0001F600", 200)},
      // A two-, three- or four-byte character as the 200th is kept whole, the 201st dropped.
      {a199 + "\u00e9b", a199 + "\u00e9" + kEllipsis},
      {a199 + "\u20ac\u20ac", a199 + "\u20ac" + kEllipsis},
      {a199 + "\U0001F600\U0001F600", a199 + "\U0001F600" + kEllipsis},
      {repeat("\u20ac", 201), repeat("\u20ac", 200) + kEllipsis},
      // Bytes that are no UTF-8 count as the readers count them: a lone byte as one character,
      // a sequence cut short as one, kept whole.
      {repeat("\xff", 250), repeat("\xff", 200) + kEllipsis},
      {a199 + "\xe2\x82" + "b", a199 + "\xe2\x82" + kEllipsis},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(excerpt(c.text), c.quoted) << c.text.size() << " bytes";
    std::string appended = "head ";
    tessaro_types::append_excerpt(appended, c.text);
    EXPECT_EQ(appended, "head " + c.quoted);
  }
}

enum class Road { Lp, Mps, QuboNames };

// `text` with "@" standing for the filler; `message` the error's text, in which each quoted
// piece stands between "⟨" and "⟩". The text before a piece's "@" is ASCII.
struct ReaderCase {
  const char* what;
  Road road;
  const char* text;
  const char* message;
  const char* fill = "a";
};

const ReaderCase kReaderCases[] = {
    // The LP reader.
    {"content before a section", Road::Lp, "@", "translation error: Unexpected content before first section: ⟨@⟩"},
    {"a problem name comment without colon", Road::Lp, "\\ Problem name @\nMinimize\n x\nEnd",
     "translation error: Invalid problem name comment: ⟨\\ Problem name @⟩"},
    {"an unsupported section", Road::Lp, "Minimize\n x\nSOS\n@\nEnd", "translation error: Unsupported section '⟨@⟩'"},
    {"a row without operator", Road::Lp, "Minimize\n x\nSubject To\n c: x + @\nEnd",
     "translation error: No comparison operator found in constraint: ⟨c: x + @⟩"},
    {"a row whose right-hand side is no number", Road::Lp, "Minimize\n x\nSubject To\n c: x >= @\nEnd",
     "translation error: Invalid RHS value '⟨ @⟩' for constraint '⟨c: x >= @⟩'"},
    {"a bound that is no number", Road::Lp, "Minimize\n x\nBounds\n x <= @\nEnd",
     "translation error: unexpected bounds entry: ⟨x <= @⟩"},
    {"a bound of three parts", Road::Lp, "Minimize\n x\nBounds\n x = 1 = @\nEnd",
     "translation error: invalid bounds with '3' parts, expected '2': ⟨x = 1 = @⟩"},
    {"a section's rest without End", Road::Lp, "Minimize\n x\nSubject To\n c: x + @",
     "translation error: unexpected rest in LP file: ⟨  c: x + @⟩"},
    {"a number of two points", Road::Lp, "Minimize\n 1.2.@\nEnd", "translation error: Invalid number: ⟨1.2.@⟩", "3"},
    {"a name with a dot", Road::Lp, "Minimize\n x@.1\nEnd", "translation error: Invalid name: ⟨x@.1⟩"},
    {"a fractional bound of a general", Road::Lp, "Minimize\n x@\nBounds\n x@ <= 1.5\nGeneral\n x@\nEnd",
     "translation error: Invalid bound for variable '⟨x@⟩'. Is 1.5, expected integer"},
    {"a binary's lower bound", Road::Lp, "Minimize\n x@\nBounds\n x@ >= 2\nBinary\n x@\nEnd",
     "translation error: Invalid lower bound for binary variable '⟨x@⟩'. Is 2, expected 0"},
    {"a binary's upper bound", Road::Lp, "Minimize\n x@\nBounds\n x@ <= 2\nBinary\n x@\nEnd",
     "translation error: Invalid upper bound for binary variable '⟨x@⟩'. Is 2, expected 1"},
    {"a row name twice", Road::Lp, "Minimize\n x\nSubject To\n c@: x >= 1\n c@: x >= 2\nEnd",
     "duplicate constraint name: ⟨c@⟩"},
    {"a row name starting with inf", Road::Lp, "Minimize\n x\nSubject To\n inf@: x >= 1\nEnd",
     "constraint name invalid: constraint names cannot start with one of 'inf, nan', is ⟨inf@⟩"},
    // A two-byte character at the cut.
    {"a name of letters the environment refuses", Road::Lp, "Minimize\n x@\nEnd",
     "variable name '⟨x@⟩' invalid: must only contain alphanumeric characters, '_', ',', ')' or '('", "\u00e9"},
    // The MPS reader.
    {"content before a section", Road::Mps, "@", "translation error: Unexpected content before first section: ⟨@⟩"},
    {"NAME after the data", Road::Mps, "ROWS\n N obj\nNAME @",
     "translation error: Unexpected NAME header after the data sections began: ⟨NAME @⟩"},
    {"a sense", Road::Mps, "OBJSENSE\n    @\n", "translation error: Unexpected sense: ⟨@⟩"},
    {"a ROWS line", Road::Mps, "ROWS\n @\n", "translation error: Invalid ROWS line: ⟨@⟩"},
    {"a COLUMNS line", Road::Mps, "ROWS\n N obj\nCOLUMNS\n x @\n", "translation error: Invalid COLUMNS line: ⟨x @⟩"},
    {"a coefficient", Road::Mps, "ROWS\n N obj\nCOLUMNS\n x obj 1@\n", "translation error: Invalid coefficient: ⟨1@⟩"},
    {"an RHS line", Road::Mps, "ROWS\n N obj\nRHS\n r @\n", "translation error: Invalid RHS line: ⟨r @⟩"},
    {"an RHS value", Road::Mps, "ROWS\n N obj\nRHS\n r obj 1@\n", "translation error: Invalid RHS value: ⟨1@⟩"},
    {"a BOUNDS line", Road::Mps, "ROWS\n N obj\nBOUNDS\n UP @\n", "translation error: Invalid BOUNDS line: ⟨UP @⟩"},
    {"a bound type", Road::Mps, "ROWS\n N obj\nBOUNDS\n @ B x 1\n", "translation error: Invalid bound type: ⟨@⟩"},
    {"a bound without value", Road::Mps, "ROWS\n N obj\nBOUNDS\n UP B x@\n",
     "translation error: Missing value for UP bound: ⟨UP B x@⟩"},
    {"a bound value", Road::Mps, "ROWS\n N obj\nBOUNDS\n UP B x 1@\n", "translation error: Invalid bound value: ⟨1@⟩"},
    {"a short quadratic line", Road::Mps, "ROWS\n N obj\nQUADOBJ\n x @\n",
     "translation error: Invalid quadratic line (expected 3 parts): ⟨x @⟩"},
    {"a quadratic coefficient", Road::Mps, "ROWS\n N obj\nQUADOBJ\n x y 1@\n",
     "translation error: Invalid quadratic coefficient: ⟨1@⟩"},
    {"a fractional integer bound", Road::Mps, "ROWS\n N obj\nCOLUMNS\n x@ obj 1\nBOUNDS\n LI B x@ 1.5\n",
     "translation error: Invalid bound for integer variable '⟨x@⟩'. Is 1.5, expected integer"},
    {"a binary's upper bound", Road::Mps, "ROWS\n N obj\nCOLUMNS\n x@ obj 1\nBOUNDS\n BV B x@\n UP B x@ 2\n",
     "translation error: Invalid upper bound for binary variable '⟨x@⟩'. Is 2, expected 1"},
    {"a row name starting with nan", Road::Mps, "ROWS\n N obj\n E nan@\n",
     "constraint name invalid: constraint names cannot start with one of 'inf, nan', is ⟨nan@⟩"},
    {"a column name starting with a digit", Road::Mps, "ROWS\n N obj\nCOLUMNS\n 1@ obj 1\n",
     "variable name '⟨1@⟩' invalid: must start with an alphabetic character."},
    // A three-byte character at the cut.
    {"a column name of symbols", Road::Mps, "ROWS\n N obj\nCOLUMNS\n x@ obj 1\n",
     "variable name '⟨x@⟩' invalid: must only contain alphanumeric characters, '_', ',', ')' or '('", "\u20ac"},
    // The QUBO translator, given one name twice.
    {"a name twice", Road::QuboNames, "x@", "variable exists: ⟨x@⟩"},
};

std::string error_on(Road road, const std::string& text) {
  switch (road) {
    case Road::Lp: return error_of([&] { LpTranslator::translate(text); });
    case Road::Mps: return error_of([&] { MpsTranslator::translate(text); });
    case Road::QuboNames:
      return error_of([&] {
        QuboTranslator::translate({0, 0, 0, 0}, 2, std::nullopt, std::vector<std::string>{text, text}, std::nullopt,
                                  std::nullopt);
      });
  }
  return "";
}

// The message with each quoted piece filled with `count` fillers, cut to its first 200
// characters when longer.
std::string expected_message(const ReaderCase& c, std::size_t count) {
  std::string message = c.message;
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t open = message.find("⟨", at);
    if (open == std::string::npos) return out + message.substr(at);
    const std::size_t start = open + std::string_view("⟨").size();
    const std::size_t close = message.find("⟩", start);
    const std::string piece = message.substr(start, close - start);
    out += message.substr(at, open - at);
    const std::size_t head = piece.find('@');
    if (head + count + (piece.size() - head - 1) <= 200) {
      out += replace_all(piece, "@", repeat(c.fill, count));
    } else {
      out += piece.substr(0, head) + repeat(c.fill, 200 - head) + kEllipsis;
    }
    at = close + std::string_view("⟩").size();
  }
}

TEST(QuotedInput, ReaderErrorsQuoteAtMostTwoHundredCharactersOfALongLine) {
  for (const ReaderCase& c : kReaderCases) {
    // A short piece is quoted whole, a long one cut.
    for (std::size_t count : {std::size_t{5}, std::size_t{10000}}) {
      const std::string text = replace_all(c.text, "@", repeat(c.fill, count));
      EXPECT_EQ(error_on(c.road, text), expected_message(c, count)) << c.what << ", " << count << " fillers";
    }
  }
}

TEST(QuotedInput, DecodedNamesAreQuotedAtMostTwoHundredCharacters) {
  const std::string name = repeat("n", 10000);
  const std::string quoted = repeat("n", 200) + kEllipsis;
  // Binary ids 0 and 1, both named `name` (field 7, length 10000 as the varint 90 4e).
  const std::string name_field = "3a904e" + repeat("6e", 10000);
  EXPECT_EQ(error_of([&] { v0::SerEnvironment::decode_from_bytes(from_hex("1a020001" + name_field + name_field)); }),
            "decoding failed: SerEnvironment: variable name '" + quoted + "' occurs twice");

  v0::SerSolution m;
  m.num_samples = 2;
  m.variable_names = {name};
  m.sample_types = {0};
  m.bins = {1, 0, 1};
  m.counts = {1, 2};
  m.sense = "Minimize";
  EXPECT_EQ(error_of([&] { v0::SerSolution::decode_from_bytes(m.encode_to_bytes()); }),
            "decoding failed: SerSolution: column '" + quoted + "' has 3 values, num_samples is 2");
  // The faults of a column short of values and of results named twice quote the name alike.
  m.bins = {1};
  EXPECT_EQ(outcome_of([&] { v0::SerSolution::decode_from_bytes(m.encode_to_bytes()); }),
            "fault: SerSolution: too few binary values for column '" + quoted + "'");
  v1::SerSolution results;
  results.num_samples = 1;
  results.sense = "Minimize";
  results.constraint_names = {name, name};
  results.n_constraints = 2;
  results.constraints = {0x03};
  EXPECT_EQ(outcome_of([&] { v1::SerSolution::decode_from_bytes(results.encode_to_bytes()); }),
            "fault: SerSolution: the results of '" + quoted + "' outnumber the samples");
}

// Library errors that quote a name or key the caller gave (a variable's, a constraint's, a pass's, an
// analysis's) quote it as the readers quote their input; the Python tests follow the errors the
// module's calls reach.
TEST(QuotedInput, NamesInLibraryErrorsAreQuotedAtMostTwoHundredCharacters) {
  const std::string name = repeat("n", 10000);
  const std::string quoted = repeat("n", 200) + kEllipsis;
  const std::string other = repeat("o", 201);
  EXPECT_EQ(tessaro_transpiler::TransformationError::unsatisfied_requirement(name, other).text(),
            "pass '" + quoted + "' requires '" + repeat("o", 200) + kEllipsis + "' to be satisfied first");
  EXPECT_EQ(tessaro_transpiler::TransformationError::artifact_type_mismatch("a", name).text(),
            "artifact type mismatch: expected 'a', found '" + quoted + "'");

  Solution solution(tessaro_types::Sense::Minimize);
  solution.set_counts({1});
  solution.set_constraint_result(name, {true, false});
  EXPECT_EQ(error_of([&] { solution.add_real("x", std::vector<double>{1.0}); }),
            "sample incorrect length: constraint result '" + quoted + "' has 2 values, the solution has 1 rows");
}

}  // namespace

// The MPS model builder and the whole MPS reading road. Models are compared through their compact
// texts (model_description.hpp).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "error_of.hpp"
#include "hashing/model_hash.hpp"
#include "model_description.hpp"
#include "translate/mps/builder.hpp"
#include "translate/mps/reader.hpp"
#include "translate/mps/translator.hpp"

namespace {

using tessaro_translate::mps::MpsRowType;
using tessaro_translate::mps::MpsTranslator;
using tessaro_translate::mps::row_type_comparator;
using tessaro_types::Comparator;

std::string build_outcome(const std::string& text) {
  std::string outcome;
  const std::string error = outcome_of([&] { outcome = describe(MpsTranslator::translate(text)); });
  return error.empty() ? outcome : "error: " + error;
}

// Objective row "obj" and the row c1 (L); `columns` and `rest` follow.
std::string mps(const std::string& columns, const std::string& rest = "") {
  return "NAME m\nROWS\n N  obj\n L  c1\nCOLUMNS\n" + columns + rest + "ENDATA";
}

const std::string kIntOpen = "    M1  'MARKER'  'INTORG'\n";
const std::string kIntClose = "    M2  'MARKER'  'INTEND'\n";

TEST(MpsBuilder, VariablesObjectiveAndConstraints) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      // Ascending byte order of the column names.
      {mps("    b  obj  1\n    a  obj  2\n    C  c1  3\n"),
       "m | C:Real[0,U] a:Real[0,U] b:Real[0,U] | obj: 2*a 1*b | c1: 3*C <= 0"},
      {"ROWS\n N obj\nCOLUMNS\n    x  obj  1\n", "unnamed | x:Real[0,U] | obj: 1*x"},
      {"OBJSENSE\n    MAX\nROWS\n N obj\nCOLUMNS\n    x  obj  1\n", "max unnamed | x:Real[0,U] | obj: 1*x"},
      // Integer columns: a marker block without bounds gives a binary variable.
      {mps(kIntOpen + "    x  obj  1\n" + kIntClose), "m | x:Binary[0,1] | obj: 1*x | c1: <= 0"},
      {mps(kIntOpen + "    x  obj  1\n" + kIntClose, "BOUNDS\n UP BND x 10\n"),
       "m | x:Integer[0,10] | obj: 1*x | c1: <= 0"},
      {mps("    x  obj  1\n", "BOUNDS\n LI BND x -2\n UI BND x 2\n"), "m | x:Integer[-2,2] | obj: 1*x | c1: <= 0"},
      {mps(kIntOpen + "    x  obj  1\n" + kIntClose, "BOUNDS\n UP BND x 1\n"),
       "m | x:Binary[0,1] | obj: 1*x | c1: <= 0"},
      {mps(kIntOpen + "    x  obj  1\n" + kIntClose, "BOUNDS\n MI BND x\n"),
       "m | x:Integer[U,U] | obj: 1*x | c1: <= 0"},
      {mps(kIntOpen + "    x  obj  1\n" + kIntClose, "BOUNDS\n UP BND x 2.5\n"),
       "error: translation error: Invalid bound for integer variable 'x'. Is 2.5, expected integer"},
      {mps("    x  obj  1\n", "BOUNDS\n LI BND x -1.5\n"),
       "error: translation error: Invalid bound for integer variable 'x'. Is -1.5, expected integer"},
      {mps("    x  obj  1\n", "BOUNDS\n LI BND x -inf\n"),
       "error: translation error: Invalid bound for integer variable 'x'. Is -inf, expected integer"},
      // Binary columns: the sides are checked unless unbounded.
      {mps("    x  obj  1\n", "BOUNDS\n BV BND x\n UP BND x 3\n"),
       "error: translation error: Invalid upper bound for binary variable 'x'. Is 3, expected 1"},
      {mps("    x  obj  1\n", "BOUNDS\n BV BND x\n LO BND x 0.5\n"),
       "error: translation error: Invalid lower bound for binary variable 'x'. Is 0.5, expected 0"},
      {mps("    x  obj  1\n", "BOUNDS\n BV BND x\n MI BND x\n"), "m | x:Binary[0,1] | obj: 1*x | c1: <= 0"},
      {mps(kIntOpen + "    x  obj  1\n" + kIntClose, "BOUNDS\n BV BND x\n"), "m | x:Binary[0,1] | obj: 1*x | c1: <= 0"},
      // Real columns take their bounds as given.
      {mps("    x  obj  1\n", "BOUNDS\n MI BND x\n"), "m | x:Real[U,U] | obj: 1*x | c1: <= 0"},
      {mps("    x  obj  1\n", "BOUNDS\n UP BND x -1\n"), "m | x:Real[0,-1] | obj: 1*x | c1: <= 0"},
      {mps("    x  obj  1\n", "BOUNDS\n FX BND x 2\n UP BND nothing 4\n"), "m | x:Real[2,2] | obj: 1*x | c1: <= 0"},
      // The objective's constant is the negated right-hand side of the objective row.
      {mps("    x  obj  1  c1  2\n", "RHS\n    RHS1  obj  5  c1  4\n"), "m | x:Real[0,U] | obj: 1*x -5 | c1: 2*x <= 4"},
      // QUADOBJ diagonal entries are halved; a binary column's square is the column.
      {mps("    x  obj  1\n", "QUADOBJ\n    x  x  4\n"), "m | x:Real[0,U] | obj: 1*x 2*x*x | c1: <= 0"},
      {mps("    x  obj  1\n", "BOUNDS\n BV BND x\nQUADOBJ\n    x  x  4\n"), "m | x:Binary[0,1] | obj: 3*x | c1: <= 0"},
      {mps("    x  obj  1\n    y  c1  1\n", "QUADOBJ\n    x  y  3\n    y  x  1\n"),
       "m | x:Real[0,U] y:Real[0,U] | obj: 1*x 4*x*y | c1: 1*y <= 0"},
      // QCMATRIX entries are taken as written: both orders of a pair add up.
      {mps("    x  c1  1\n    y  c1  1\n", "QCMATRIX   c1\n    x  y  1\n    y  x  1\n    x  x  3\n"),
       "m | x:Real[0,U] y:Real[0,U] | obj: | c1: 1*x 1*y 3*x*x 2*x*y <= 0"},
      // Entries of rows that are no constraint are not used.
      {mps("    x  c1  1\n", "QCMATRIX   obj\n    x  x  1\nQCMATRIX   zz\n    x  x  1\n"),
       "m | x:Real[0,U] | obj: | c1: 1*x <= 0"},
      // The core's name rules pass through.
      {mps("    x.1  obj  1\n"),
       "error: variable name 'x.1' invalid: must only contain alphanumeric characters, '_', ',', ')' or '('"},
      {"ROWS\n N obj\n L 1c\nCOLUMNS\n    x  1c  1\n",
       "error: constraint name invalid: constraint names must start with an alphabetical character, is 1"},
      {"ROWS\n N obj\n L _C1\nCOLUMNS\n    x  _C1  1\n",
       "error: constraint name invalid: constraint names must start with an alphabetical character, is _"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(build_outcome(c.text), c.expected);
  }
}

TEST(MpsBuilder, RowTypeComparators) {
  EXPECT_EQ(row_type_comparator(MpsRowType::L), Comparator::Le);
  EXPECT_EQ(row_type_comparator(MpsRowType::G), Comparator::Ge);
  EXPECT_EQ(row_type_comparator(MpsRowType::E), Comparator::Eq);
  EXPECT_EQ(error_of([] { row_type_comparator(MpsRowType::N); }),
            "translation error: Objective row cannot be converted to comparator");
}

TEST(MpsBuilder, ConstraintsInTheOrderOfRows) {
  const std::string text =
      "ROWS\n N obj\n L c2\n G c1\n E c3\nCOLUMNS\n    x  c1  1  c2  2\n    y  c3  3  obj  1\n"
      "RHS\n    RHS1  c1  1  c2  2\n    RHS1  c3  3\n";
  EXPECT_EQ(build_outcome(text),
            "unnamed | x:Real[0,U] y:Real[0,U] | obj: 1*y | c2: 2*x <= 2 | c1: 1*x >= 1 | c3: 3*y == 3");
  // The same text always gives the same model, and so the same hash.
  EXPECT_EQ(tessaro_hashing::hash_model(MpsTranslator::translate(text)),
            tessaro_hashing::hash_model(MpsTranslator::translate(text)));
}

TEST(MpsBuilder, ColumnsNamedOnlyByQuadraticEntriesOrBounds) {
  // HiGHS and other writers give a column with only quadratic coefficients no COLUMNS line.
  const std::string text =
      "ROWS\n N obj\n L c1\nCOLUMNS\n    x  obj  1\nBOUNDS\n LI BND w 0\n BV BND b\n UP BND r 5\n UP BND lone 3\n"
      "QUADOBJ\n    r  r  2\n    w  x  1\nQCMATRIX   c1\n    b  b  1\n";
  EXPECT_EQ(build_outcome(text),
            "unnamed | b:Binary[0,1] r:Real[0,5] w:Integer[0,U] x:Real[0,U] | obj: 1*x 1*r*r 1*w*x | c1: 1*b <= 0");
}

TEST(MpsBuilder, IndentedHeaderLikeColumnsStayColumns) {
  const std::string text =
      "NAME test\nROWS\n N obj\n L c1\nCOLUMNS\n    name1  obj  2\n    qcmatrix  c1  1\n    z  c1  1\n";
  EXPECT_EQ(build_outcome(text + "ENDATA"),
            "test | name1:Real[0,U] qcmatrix:Real[0,U] z:Real[0,U] | obj: 2*name1 | c1: 1*qcmatrix 1*z <= 0");
  // A NAME line in the first column after the first section would end COLUMNS and drop w.
  EXPECT_EQ(build_outcome(text + "NAME my model\n    w  c1  1\nENDATA"),
            "error: translation error: Unexpected NAME header after the data sections began: NAME my model");
}

// Truncated and corrupted texts end in a model or an error, never in a crash or a hang.
TEST(MpsTranslator, TruncatedAndCorruptedTexts) {
  const std::string text =
      "NAME          m\nOBJSENSE\n    MAX\nROWS\n N  OBJ\n L  c1\n G  c2\nCOLUMNS\n"
      "    MARK0000  'MARKER'                 'INTORG'\n    i  OBJ  1.0\n    i  c1  2.0\n"
      "    MARK0000  'MARKER'                 'INTEND'\n    x  OBJ  -1.5  c2  3.0\n"
      "RHS\n    RHS1      c1  4.0\n    RHS1      OBJ  -2.0\nBOUNDS\n UP BND1      i  7.0\n MI BND1      x\n"
      "QUADOBJ\n    x  x  2.0\n    i  x  1.0\nQCMATRIX   c2\n    x  i  0.5\n    i  x  0.5\nENDATA";
  EXPECT_EQ(build_outcome(text),
            "max m | i:Integer[0,7] x:Real[U,U] | obj: 1*i -1.5*x 1*i*x 1*x*x 2 | c1: 2*i <= 4 | "
            "c2: 3*x 1*i*x >= 0");
  for (std::size_t n = 0; n <= text.size(); ++n) build_outcome(text.substr(0, n));
  std::mt19937 rng(7);
  const char bytes[] = {'\n', '\r', ' ', '*', '\xff', '\xc3', '\x80', '\0', 'N', 'E', '1', 'e', '\''};
  for (int round = 0; round < 2000; ++round) {
    std::string bad = text;
    for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] = bytes[rng() % sizeof bytes];
    build_outcome(bad);
  }
  // A header alone, a block without its end, bytes that are not UTF-8.
  EXPECT_EQ(build_outcome("QUADOBJ"), "error: translation error: No objective row found in MPS file");
  EXPECT_EQ(build_outcome("ROWS\n N obj\nCOLUMNS\n    M  MARKER  INTORG\n    x  obj  1"),
            "unnamed | x:Binary[0,1] | obj: 1*x");
  EXPECT_EQ(build_outcome("ROWS\n N obj\nCOLUMNS\n    x\xff  obj  1\n"),
            "error: variable name 'x\xff' invalid: must only contain alphanumeric characters, '_', ',', ')' or '('");
}

}  // namespace

// The MPS reader. Its result is compared through labelled pieces of text: "name", "sense",
// "objective" (row, offset and coefficients), "rows", "constraints", "bounds", "integer",
// "binary", "columns", "quadobj" and "qcmatrix"; sets and maps by sorted name, lists in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "error_of.hpp"
#include "translate/mps/reader.hpp"
#include "types/number_text.hpp"

namespace {

using tessaro_translate::mps::MpsData;
using tessaro_translate::mps::MpsQuadEntry;
using tessaro_translate::mps::MpsRowType;
using tessaro_translate::mps::parse_quadratic_line;
using tessaro_translate::mps::read_mps;
using tessaro_types::Bound;
using tessaro_types::plain_text;

char type_letter(MpsRowType type) { return "NLGE"[static_cast<int>(type)]; }

std::string side(const Bound& b) { return b.is_bounded() ? plain_text(b.value()) : "U"; }

std::string quad(const MpsQuadEntry& e) {
  return "(" + e.first + "," + e.second + "," + plain_text(e.coefficient) + ")";
}

template <typename Set>
std::string sorted(const Set& set) {
  std::vector<std::string> names(set.begin(), set.end());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

std::map<std::string, std::string> pieces(const MpsData& d) {
  std::map<std::string, std::string> out;
  out["name"] = d.name ? *d.name : "-";
  out["sense"] = d.sense == tessaro_types::Sense::Maximize ? "max" : "min";
  std::vector<std::string> coefficients;
  for (const auto& [column, value] : d.objective_coefficients) {
    coefficients.push_back(d.columns.at(column) + "=" + plain_text(value));
  }
  out["objective"] = d.objective_row.value_or("-") + " " + plain_text(d.objective_offset) + " " + sorted(coefficients);
  for (const auto& [row, type] : d.rows) {
    out["rows"] += (out["rows"].empty() ? "" : " ") + row + "=" + type_letter(type);
  }
  for (const auto& row : d.constraints) {
    std::string& text = out["constraints"];
    text += (text.empty() ? "" : " ") + row.name + "[";
    for (const auto& [column, value] : row.coefficients) text += d.columns.at(column) + "=" + plain_text(value) + ";";
    text += "]" + std::string(1, type_letter(row.row_type)) + plain_text(row.rhs);
  }
  std::vector<std::string> bounds;
  for (const auto& [column, b] : d.bounds) bounds.push_back(column + "[" + side(b.lower) + "," + side(b.upper) + "]");
  out["bounds"] = sorted(bounds);
  out["integer"] = sorted(d.integer_columns);
  out["binary"] = sorted(d.binary_columns);
  out["columns"] = sorted(d.columns);
  for (const auto& e : d.quadratic_objective) out["quadobj"] += quad(e);
  std::vector<std::string> qc;
  for (const auto& [row, entries] : d.quadratic_constraints) {
    std::string text = row + ":";
    for (const auto& e : entries) text += quad(e);
    qc.push_back(text);
  }
  out["qcmatrix"] = sorted(qc);
  return out;
}

// Each case: a text and either the pieces it must give or the error it must raise.
struct Case {
  std::string text;
  std::map<std::string, std::string> expected;
  std::string error = "";
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::map<std::string, std::string> got;
    const std::string error = outcome_of([&] { got = pieces(read_mps(c.text)); });
    if (!c.error.empty()) {
      EXPECT_EQ(error, "translation error: " + c.error);
      continue;
    }
    ASSERT_EQ(error, "");
    for (const auto& [label, value] : c.expected) EXPECT_EQ(got[label], value) << label;
  }
}

// A text with an objective row "obj", rows c1 (L) and c2 (G), and the given sections after ROWS.
std::string mps(const std::string& rest) { return "NAME m\nROWS\n N obj\n L c1\n G c2\n" + rest; }

TEST(MpsReader, SectionsAndHeaders) {
  check({
      {"", {}, "No objective row found in MPS file"},
      {"NAME m\nCOLUMNS\n    x  c1  1\nENDATA", {}, "No objective row found in MPS file"},
      {"ROWS\n N obj\n", {{"name", "-"}, {"sense", "min"}, {"objective", "obj 0 "}, {"rows", "obj=N"}}},
      {"OBJSENSE MAX\nROWS\n N obj\n", {{"sense", "max"}}},
      {"OBJSENSE MAXIMIZE\nROWS\n N obj\n", {{"sense", "max"}}},
      // The sense in any letter case, on the header line as on data lines.
      {"OBJSENSE max\nROWS\n N obj\n", {{"sense", "max"}}},
      // A word that names no sense is refused, on the header line as on a data line.
      {"OBJSENSE MAXIMISE\n    max\nROWS\n N obj\n", {}, "Unexpected sense: MAXIMISE"},
      {"OBJSENSE\n    MAXIMISE\nROWS\n N obj\n", {}, "Unexpected sense: MAXIMISE"},
      // Once the sense is given, later lines are ignored, except one naming the other sense.
      {"OBJSENSE MIN\n    anything at all\nROWS\n N obj\n", {{"sense", "min"}}},
      {"OBJSENSE\n    MAX\n    whatever\n    maximize\nROWS\n N obj\n", {{"sense", "max"}}},
      {"OBJSENSE Maximize\n    min\nROWS\n N obj\n", {}, "Unexpected sense: min"},
      {"OBJSENSE\n    MIN\nOBJSENSE\n    MAX\nROWS\n N obj\n", {}, "Unexpected sense: MAX"},
      // The rest of the NAME line, trimmed; empty when nothing follows.
      {"NAME\nROWS\n N obj\n", {{"name", ""}}},
      {"NAME my model  \nROWS\n N obj\n", {{"name", "my model"}}},
      {"name first\nNAME second\n    ignored line\nROWS\n N obj\n", {{"name", "second"}}},
      // NAME after OBJSENSE, as PuLP writes it, but not after the sections of the model.
      {"OBJSENSE\n    MAX\nNAME m\nROWS\n N obj\n", {{"name", "m"}, {"sense", "max"}}},
      {"OBJSENSE MAX\nROWS\n N obj\nNAME m\n", {}, "Unexpected NAME header after the data sections began: NAME m"},
      {"ROWS\n N obj\nENDATA\nNAME next\n", {}, "Unexpected NAME header after the data sections began: NAME next"},
      {"  x  y\nROWS\n N obj\n", {}, "Unexpected content before first section: x  y"},
      // Headers in any letter case, also by Unicode upper-casing ("ſ" is a long s).
      {"rows\n N obj\ncolumnſ\n    x  obj  1\nENDATA", {{"columns", "x"}}},
      {"ROWS\n N obj\nBOUND\n UP BND x 4\n", {{"bounds", "x[0,4]"}}},
      // Comments (a "*" in the first column) and blank lines, anywhere.
      {"* comment\n\nROWS\n*SENSE:Maximize\n N obj\n   \n", {{"sense", "min"}, {"rows", "obj=N"}}},
      {"*\tcomment\r\nROWS\n**\n N obj\n", {{"rows", "obj=N"}}},
      // The first data line after ENDATA ends the reading, headers after it included.
      {"ROWS\n N obj\nENDATA\n    garbage\nROWS\n L c9\n", {{"rows", "obj=N"}}},
      // A header right after ENDATA is obeyed.
      {"ROWS\n N obj\nENDATA\nROWS\n L c2\n", {{"rows", "obj=N c2=L"}}},
  });
}

TEST(MpsReader, RowsColumnsAndRhs) {
  check({
      {mps(""), {{"rows", "obj=N c1=L c2=G"}, {"constraints", "c1[]L0 c2[]G0"}}},
      {"ROWS\n N obj\n LE c1\n g c2\n e c3\n", {{"rows", "obj=N c1=L c2=G c3=E"}}},
      {"ROWS\n N obj\n X c1\n", {}, "Invalid row type 'X'"},
      {"ROWS\n N obj\n Éx c1\n", {}, "Invalid row type 'É'"},
      {"ROWS\n N obj\n L\n", {}, "Invalid ROWS line: L"},
      {mps("COLUMNS\n    x  c1  1  c2  2\n"), {{"constraints", "c1[x=1;]L0 c2[x=2;]G0"}, {"columns", "x"}}},
      // A lone fourth field and a sixth would be passed over.
      {mps("COLUMNS\n    x  c1  1  c2\n"), {}, "Invalid COLUMNS line: x  c1  1  c2"},
      {mps("COLUMNS\n    x  c1  1  c2  2  obj\n"), {}, "Invalid COLUMNS line: x  c1  1  c2  2  obj"},
      // A third pair is more than a line holds.
      {mps("COLUMNS\n    x  c1  1  c2  2  obj  3\n"), {}, "Invalid COLUMNS line: x  c1  1  c2  2  obj  3"},
      {mps("COLUMNS\n    x  c1  1e-3  c2  -2.5E2\n    y  obj  inf\n"),
       {{"constraints", "c1[x=0.001;]L0 c2[x=-250;]G0"}, {"objective", "obj 0 y=inf"}}},
      // Rows unknown to ROWS drop out.
      {mps("COLUMNS\n    x  c1  1\n    y  c1  2\n    x  zz  4\n"),
       {{"constraints", "c1[x=1;y=2;]L0 c2[]G0"}, {"columns", "x y"}, {"rows", "obj=N c1=L c2=G"}}},
      {mps("COLUMNS\n    x  c1\n"), {}, "Invalid COLUMNS line: x  c1"},
      {mps("COLUMNS\n    x  c1  abc\n"), {}, "Invalid coefficient: abc"},
      {mps("COLUMNS\n    x  c1  1  c2  1..\n"), {}, "Invalid coefficient: 1.."},
      {mps("RHS\n    RHS1  c1  5  c2  3\n    RHS1  obj  7\n    RHS1  nowhere  8\n"),
       {{"constraints", "c1[]L5 c2[]G3"}, {"objective", "obj 7 "}}},
      {mps("RHS\n    RHS1  c1  5  c2\n"), {}, "Invalid RHS line: RHS1  c1  5  c2"},
      {mps("RHS\n    RHS1  c1  5  c2  6  obj  7 8\n"), {}, "Invalid RHS line: RHS1  c1  5  c2  6  obj  7 8"},
      {mps("RHS\n    RHS1  c1\n"), {}, "Invalid RHS line: RHS1  c1"},
      {mps("RHS\n    RHS1  c1  q\n"), {}, "Invalid RHS value: q"},
      {mps("RHS\n    RHS1  c1  1  c2  w\n"), {}, "Invalid RHS value: w"},
      // There is no RANGES section: its header is a line of the section before it.
      {mps("RHS\n    RHS1  c1  5\nRANGES\n    RNG  c1  2\n"), {}, "Invalid RHS line: RANGES"},
  });
}

// A (column, row) pair or a row's right-hand side given more than once reads its one value that is
// not zero, where its column's lines follow each other or not; two such values are refused.
TEST(MpsReader, RepeatedEntries) {
  check({
      // A quadratic row's linear coefficient, then a zero for the pair.
      {mps("COLUMNS\n    x  c1  7.25\n    x  c1  0\n    y  c1  0\n    y  c1  -2\n    z  c1  0\n    z  c1  -0\n"),
       {{"constraints", "c1[x=7.25;y=-2;z=0;]L0 c2[]G0"}}},
      {mps("COLUMNS\n    x  c1  0  c1  3\n    x  obj  4\n    x  obj  0\n"),
       {{"constraints", "c1[x=3;]L0 c2[]G0"}, {"objective", "obj 0 x=4"}}},
      {mps("COLUMNS\n    x  c1  nan\n    x  c1  0\n"), {{"constraints", "c1[x=NaN;]L0 c2[]G0"}}},
      // A column whose lines come apart, before or after its repeat.
      {mps("COLUMNS\n    x  c1  5\n    y  c1  1\n    x  c1  0\n    x  c2  0\n    y  c2  2\n    x  c2  6\n"),
       {{"constraints", "c1[x=5;y=1;]L0 c2[x=6;y=2;]G0"}}},
      {mps("COLUMNS\n    y  c1  1\n    y  c1  2\n"), {}, "Two non-zero values for column 'y' in row 'c1': y  c1  2"},
      {mps("COLUMNS\n    x  obj  1\n    x  obj  1\n"), {}, "Two non-zero values for column 'x' in row 'obj': x  obj  1"},
      {mps("COLUMNS\n    x  c1  1  c1  nan\n"), {}, "Two non-zero values for column 'x' in row 'c1': x  c1  1  c1  nan"},
      {mps("COLUMNS\n    x  c1  1\n    x  c1  0\n    x  c1  3\n"), {},
       "Two non-zero values for column 'x' in row 'c1': x  c1  3"},
      {mps("COLUMNS\n    x  c1  1\n    y  c2  1\n    x  c2  1\n    x  c1  3\n"), {},
       "Two non-zero values for column 'x' in row 'c1': x  c1  3"},
      {mps("COLUMNS\n    x  c1  1\n    y  c1  1\n    x  c2  1\n    y  c1  -1\n"), {},
       "Two non-zero values for column 'y' in row 'c1': y  c1  -1"},
      // The same row in two pairs of an RHS line or in two lines.
      {mps("RHS\n    RHS1  c1  5  c1  0\n    RHS1  c2  0\n    RHS1  c2  -3\n    RHS1  obj  0\n    RHS1  obj  0\n"),
       {{"constraints", "c1[]L5 c2[]G-3"}, {"objective", "obj 0 "}}},
      {mps("RHS\n    RHS1  c1  1\n    RHS1  c1  2\n"), {}, "Two non-zero right-hand sides for row 'c1': RHS1  c1  2"},
      {mps("RHS\n    RHS1  obj  1  obj  1\n"), {}, "Two non-zero right-hand sides for row 'obj': RHS1  obj  1  obj  1"},
      // A row declared twice, with the same type or another.
      {"ROWS\n N obj\n L c1\n G c1\n", {}, "Row 'c1' declared again in ROWS: G c1"},
      {"ROWS\n N obj\n G c\n N c\n", {}, "Row 'c' declared again in ROWS: N c"},
      {"ROWS\n N c\n G c\n", {}, "Row 'c' declared again in ROWS: G c"},
      {"ROWS\n N obj\n L c1\n l  c1\n", {}, "Row 'c1' declared again in ROWS: l  c1"},
  });
}

// Columns whose lines come apart, many of them: each repeat is met, and nothing else.
TEST(MpsReader, RepeatedEntriesOfManyColumnsApart) {
  std::string columns = "COLUMNS\n";
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 500; ++k) columns += "    x" + std::to_string(k) + "  c" + std::to_string(1 + round) + "  1\n";
  }
  const MpsData read = read_mps(mps(columns + "    x7  c1  0\n"));
  ASSERT_EQ(read.constraints.size(), 2u);
  EXPECT_EQ(read.constraints[0].coefficients.size() + read.constraints[1].coefficients.size(), 1000u);
  EXPECT_EQ(error_of([&] { read_mps(mps(columns + "    x499  c2  0\n    x311  c1  -1\n")); }),
            "translation error: Two non-zero values for column 'x311' in row 'c1': x311  c1  -1");
}

TEST(MpsReader, IntegerMarkersAndBounds) {
  const std::string block =
      "COLUMNS\n    M1  'MARKER'  'INTORG'\n    x  c1  1\n    M2  'MARKER'  'INTEND'\n    y  c1  1\n";
  check({
      {mps(block), {{"integer", "x"}, {"bounds", "x[0,1]"}, {"columns", "x y"}}},
      {mps(block + "BOUNDS\n UP BND x 10\n"), {{"integer", "x"}, {"bounds", "x[0,10]"}}},
      // Marker names and kinds without quotes, and a marker kind other writers leave out.
      {mps("COLUMNS\n    MARKER  MARKER  INTORG\n    x  c1  1\n    MARKER  MARKER  INTEND\n"), {{"integer", "x"}}},
      {mps("COLUMNS\n    M  'MARKER'  'OTHER'\n    x  c1  1\n"), {{"integer", ""}, {"columns", "x"}}},
      // A block left open runs to the end of COLUMNS and beyond.
      {mps("COLUMNS\n    M  'MARKER'  'INTORG'\n    x  c1  1\nRHS\n"), {{"integer", "x"}}},
      // A row whose name holds "MARKER" keeps its coefficients.
      {"ROWS\n N obj\n L cMARKER\nCOLUMNS\n    M1  'MARKER'  'INTORG'\n    x  cMARKER  1.5\n"
       "    M2  'MARKER'  'INTEND'\n    y  cMARKER  2\n",
       {{"constraints", "cMARKER[x=1.5;y=2;]L0"}, {"integer", "x"}, {"columns", "x y"}}},
      {mps("BOUNDS\n UP BND x -5\n"), {{"bounds", "x[0,-5]"}}},
      {mps("BOUNDS\n BV BND x\n UP BND x 3\n"), {{"binary", "x"}, {"bounds", "x[0,3]"}}},
      {mps("BOUNDS\n BV BND x\n MI BND x\n"), {{"binary", "x"}, {"bounds", "x[U,1]"}}},
      {mps("BOUNDS\n FR BND x\n PL BND y\n MI BND z\n FX BND w 2.5\n"),
       {{"bounds", "w[2.5,2.5] x[U,U] y[0,U] z[U,U]"}}},
      {mps("BOUNDS\n LI BND x -2\n UI BND x 2\n LO BND r -1\n UP BND r 4\n"),
       {{"integer", "x"}, {"bounds", "r[-1,4] x[-2,2]"}}},
      {mps("BOUNDS\n lo BND x 2\n Up BND x 3\n"), {{"bounds", "x[2,3]"}}},
      {mps("BOUNDS\n XX BND x 1\n"), {}, "Invalid bound type: XX"},
      {mps("BOUNDS\n UP BND\n"), {}, "Invalid BOUNDS line: UP BND"},
      {mps("BOUNDS\n LO BND x\n"), {}, "Missing value for LO bound: LO BND x"},
      {mps("BOUNDS\n up BND x\n"), {}, "Missing value for UP bound: up BND x"},
      {mps("BOUNDS\n FX BND x\n"), {}, "Missing value for FX bound: FX BND x"},
      {mps("BOUNDS\n LI BND x\n"), {}, "Missing value for LI bound: LI BND x"},
      {mps("BOUNDS\n UI BND x\n"), {}, "Missing value for UI bound: UI BND x"},
      {mps("BOUNDS\n UP BND x ten\n"), {}, "Invalid bound value: ten"},
  });
}

TEST(MpsReader, QuadraticSections) {
  check({
      {mps("QUADOBJ\n    x  x  4\n    x  y  3\n"), {{"quadobj", "(x,x,2)(x,y,3)"}, {"columns", "x y"}}},
      {mps("QCMATRIX   c1\n    x  x  4\n    x  y  1\n    y  x  1\nQCMATRIX c2\n    z  z  1\n"
           "QCMATRIX c1\n    y  y  2\n"),
       {{"qcmatrix", "c1:(x,x,4)(x,y,1)(y,x,1)(y,y,2) c2:(z,z,1)"}, {"columns", "x y z"}}},
      {mps("QCMATRIX\n"), {}, "QCMATRIX section requires constraint name"},
      {mps("QUADOBJ\n    x  y\n"), {}, "Invalid quadratic line (expected 3 parts): x  y"},
      {mps("QUADOBJ\n    x  y  w\n"), {}, "Invalid quadratic coefficient: w"},
      {mps("QCMATRIX c1\n    x  y  z  4\n"), {}, "Invalid quadratic coefficient: z"},
  });
  const MpsQuadEntry expected{"x", "x", 4.0};
  EXPECT_EQ(parse_quadratic_line("  x x 4 $ more", false), expected);
  EXPECT_EQ(error_of([] { parse_quadratic_line("  x x 4 more", false); }),
            "translation error: Invalid quadratic line (expected 3 parts): x x 4 more");
  EXPECT_EQ(parse_quadratic_line("x x 8", true).coefficient, 4.0);
  EXPECT_EQ(error_of([] { parse_quadratic_line("  x  ", true); }),
            "translation error: Invalid quadratic line (expected 3 parts): x");
}

// A field that a line's section would pass over is refused, quoting the line, unless it starts a
// "$" comment, which runs to the end of the line. Fixed-column MPS names with blanks ("LIM 1") give
// such fields, and read otherwise they would move the real values out of their places.
TEST(MpsReader, FieldsThatWouldBePassedOver) {
  const std::string columns = "COLUMNS\n    x  c1  1\n";
  check({
      // ROWS: a type and a name.
      {"ROWS\n N obj\n L  LIM 1\n L  LIM 2\n", {}, "Invalid ROWS line: L  LIM 1"},
      {"ROWS\n N obj\n L  c1  $ the capacity\n G c2 $c\n", {{"rows", "obj=N c1=L c2=G"}}},
      // COLUMNS: a name and one or two pairs; a comment after the first pair or the second.
      {mps("COLUMNS\n    X1  c1 1  1.0\n"), {}, "Invalid COLUMNS line: X1  c1 1  1.0"},
      {mps("COLUMNS\n    x  c1  1  $note\n    y  c1  1  $ 2 units\n    z  c1  1  c2  2  $ more words\n"
           "    w  c1  1  c2  2  $\n"),
       {{"constraints", "c1[x=1;y=1;z=1;w=1;]L0 c2[z=2;w=2;]G0"}}},
      // GLPK's comment on a column that no row uses.
      {mps("COLUMNS\n    u  c1  0   $ empty column\n"), {{"constraints", "c1[u=0;]L0 c2[]G0"}}},
      // A comment that starts at a second pair's value leaves its row alone.
      {mps("COLUMNS\n    x  c1  1  c2  $2\n"), {}, "Invalid COLUMNS line: x  c1  1  c2  $2"},
      {mps("COLUMNS\n    x  c1  1  c2  2  3  $c\n"), {}, "Invalid COLUMNS line: x  c1  1  c2  2  3  $c"},
      // A row that ROWS declares with a "$" is a row, in the second pair as in the first.
      {"ROWS\n N obj\n L c1\n L $r\nCOLUMNS\n    x  c1  1  $r  2\n    y  $r  3  $ comment\n",
       {{"constraints", "c1[x=1;]L0 $r[x=2;y=3;]L0"}}},
      // A marker line keeps its extra fields.
      {mps("COLUMNS\n    M1  'MARKER'  'INTORG'  extra\n    x  c1  1\n"), {{"integer", "x"}}},
      // RHS: a set name and one or two pairs.
      {mps(columns + "RHS\n    RHS1  c1  5  $ five\n    RHS1  c2  1  obj  2  $\n"),
       {{"constraints", "c1[x=1;]L5 c2[]G1"}, {"objective", "obj 2 "}}},
      {mps(columns + "RHS\n    RHS1  c1  5  6\n"), {}, "Invalid RHS line: RHS1  c1  5  6"},
      {mps(columns + "RHS\n    RHS1  c1  5  c2  6  7\n"), {}, "Invalid RHS line: RHS1  c1  5  c2  6  7"},
      // BOUNDS: a kind, a set name, a column and a value, which FR, MI, PL and BV may have too.
      {mps(columns + "BOUNDS\n UP BND x 4 $ at most four\n FR BND y 0\n MI BND z 0 $ c\n PL BND w $\n"
                     " BV BND v 1\n"),
       {{"bounds", "v[0,1] w[0,U] x[0,4] y[U,U] z[U,U]"}, {"binary", "v"}}},
      {mps(columns + "BOUNDS\n UP BND x 4 5\n"), {}, "Invalid BOUNDS line: UP BND x 4 5"},
      {mps(columns + "BOUNDS\n UP BND x 1 1  4\n"), {}, "Invalid BOUNDS line: UP BND x 1 1  4"},
      {mps(columns + "BOUNDS\n FR BND x 0 free\n"), {}, "Invalid BOUNDS line: FR BND x 0 free"},
      // QUADOBJ and QCMATRIX: two columns and a coefficient.
      {mps("QUADOBJ\n    X1  Y 1  2.0\n"), {}, "Invalid quadratic line (expected 3 parts): X1  Y 1  2.0"},
      {mps("QCMATRIX c1\n    x  y  1  2\n"), {}, "Invalid quadratic line (expected 3 parts): x  y  1  2"},
      {mps("QUADOBJ\n    x  y  3  $ c\nQCMATRIX c1\n    x  x  1  $c\n"),
       {{"quadobj", "(x,y,3)"}, {"qcmatrix", "c1:(x,x,1)"}}},
  });
}

// The note beside a refusal's message, "" when it has none.
template <typename F>
std::string note_of(F&& action) {
  return read_error_of(action, [](const tessaro_error::TessaroError& error) { return error.note(); }, "no error");
}

TEST(MpsReader, NotesOnTheLikelyCause) {
  const std::string ranges =
      "RANGES sections (ranged rows) are not supported; an empty RANGES section can be deleted";
  for (const std::string& text : {mps("RHS\n    RHS1  c1  5\nRANGES\n    RNG  c1  2\n"),
                                 mps("COLUMNS\n    x  c1  1\nranges\n    RNG  c1  2\n")}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(note_of([&] { read_mps(text); }), ranges);
  }
  // A fixed-column RHS line with a blank set-name field: the rows stand where the values should.
  const std::string blank_set = mps("COLUMNS\n    x  c1  1\nRHS\n    c1  5  c2  6\n");
  EXPECT_EQ(error_of([&] { read_mps(blank_set); }), "translation error: Invalid RHS value: c2");
  EXPECT_EQ(note_of([&] { read_mps(blank_set); }),
            "'c2' is a row of the ROWS section: the line may lack its set name, the field before the first "
            "row name");
  // No note where the cause is another: a word that names no row, a line of too few fields.
  EXPECT_EQ(note_of([&] { read_mps(mps("RHS\n    RHS1  c1  q\n")); }), "");
  EXPECT_EQ(note_of([&] { read_mps(mps("RHS\n    RHS1  c1\n")); }), "");
  // Nor where the set name is there: a first field that is no row, the second pair of a line.
  EXPECT_EQ(note_of([&] { read_mps(mps("RHS\n    RHS1  c1  obj\n")); }), "");
  EXPECT_EQ(note_of([&] { read_mps(mps("RHS\n    RHS1  c1  5  c2  obj\n")); }), "");
  EXPECT_EQ(note_of([&] { read_mps(mps("RHS\n    c1  obj  c2\n")); }),
            "'c2' is a row of the ROWS section: the line may lack its set name, the field before the first "
            "row name");
}

TEST(MpsReader, RowOrderAndObjectiveRows) {
  check({
      // Constraints in the order ROWS declares them.
      {"ROWS\n N obj\n L c2\n G c1\n E c3\n",
       {{"rows", "obj=N c2=L c1=G c3=E"}, {"constraints", "c2[]L0 c1[]G0 c3[]E0"}}},
      // The first N row gives the objective and its offset; other N rows are dropped.
      {"ROWS\n L c1\n N first\n N second\nCOLUMNS\n    x  first  1  second  2\n    y  second  3\n"
       "RHS\n    RHS1  first  4  second  5\n",
       {{"objective", "first 4 x=1"}, {"constraints", "c1[]L0"}, {"columns", "x y"}}},
  });
}

TEST(MpsReader, HeadersThatBeginALineOnlyInTheFirstColumn) {
  check({
      // PuLP and HiGHS indent data lines: a column whose name begins like a header is a column.
      {mps("COLUMNS\n    name1  obj  2\n    objsense  c1  1\n    QCMATRIXcol  c2  1\n    y  c1  3\n"),
       {{"name", "m"}, {"objective", "obj 0 name1=2"}, {"columns", "QCMATRIXcol name1 objsense y"}}},
      // In the first column it is a header, refused inside COLUMNS, where it would end the
      // section and drop the lines after it.
      {mps("COLUMNS\n    x  c1  1\nNAME my model\n    y  c1  2\nRHS\n    RHS1  c1  1\n"), {},
       "Unexpected NAME header after the data sections began: NAME my model"},
      // Only the whole first field: "nameless" and "NAME2" in the first column are columns.
      {mps("COLUMNS\nnameless  c1  1\nNAME2  c1  2\n    y  c1  3\n"),
       {{"name", "m"}, {"columns", "NAME2 nameless y"}, {"constraints", "c1[nameless=1;NAME2=2;y=3;]L0 c2[]G0"}}},
      {mps("COLUMNS\n    x  c1  1\nName\tother\n    y  c1  2\nRHS\n"), {},
       "Unexpected NAME header after the data sections began: Name\tother"},
      // The exact headers hold wherever they stand.
      {mps("COLUMNS\n    x  c1  1\n  RHS\n    RHS1  c1  2\n"), {{"constraints", "c1[x=1;]L2 c2[]G0"}}},
  });
}

// Some writers name rows and sets "*OBJ*" and "*RHS*": an indented line that begins with "*" is
// data, only a "*" in the first column starts a comment.
TEST(MpsReader, IndentedLinesThatBeginWithAStarAreData) {
  check({
      {"NAME m\nROWS\n N *OBJ*\n G r1\nCOLUMNS\n    x  *OBJ*  1  r1  1\nRHS\n    *RHS*     r1        3\n"
       "\t*RHS*  *OBJ*  -2\nBOUNDS\n UP *BND* x 4\nENDATA\n",
       {{"objective", "*OBJ* -2 x=1"}, {"constraints", "r1[x=1;]G3"}, {"bounds", "x[0,4]"}}},
      {mps("COLUMNS\n    x  c1  1\n  * an indented comment\n"), {}, "Invalid coefficient: indented"},
      {mps("RHS\n*RHS*  c1  3\n"), {{"constraints", "c1[]L0 c2[]G0"}}},
  });
}

TEST(MpsReader, LineEnds) {
  const std::string text = mps(
      "COLUMNS\n    x  obj  1  c1  2\nRHS\n    RHS1  c1  5\nBOUNDS\n UP BND x 4\nQUADOBJ\n    x  x  2\nENDATA");
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const auto expected = pieces(read_mps(text));
  EXPECT_EQ(pieces(read_mps(crlf)), expected);
  EXPECT_EQ(pieces(read_mps(crlf + "\r\n")), expected);
  // Tabs and other Unicode white space separate fields and trim lines.
  std::string spaced = text;
  for (std::size_t at; (at = spaced.find("  ")) != std::string::npos;) spaced.replace(at, 2, "\t\xe3\x80\x80");
  EXPECT_EQ(pieces(read_mps(spaced)), expected);
  EXPECT_EQ(expected.at("constraints"), "c1[x=2;]L5 c2[]G0");
}

}  // namespace

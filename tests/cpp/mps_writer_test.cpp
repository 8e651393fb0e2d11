// The MPS writer: exact texts, refusals, files, and round trips through the MPS reader.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../probe/random_lp_model.hpp"
#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "model_values.hpp"
#include "translate/mps/translator.hpp"

namespace {

using tessaro_core::Constraint;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::VarRef;
using tessaro_translate::mps::MpsTranslator;
using tessaro_types::Bound;
using tessaro_types::Comparator;
using tessaro_types::LazyBounds;
using tessaro_types::Sense;
using tessaro_types::Vtype;

// The writer gives the opening and the closing marker the same name and spacing, and the tests
// compare whole texts, so the runs of blanks here count byte for byte.
const std::string kIntOrg = "    MARK0000  'MARKER'                 'INTORG'\n";
const std::string kIntEnd = "    MARK0000  'MARKER'                 'INTEND'\n";

// Ends right after the objective row, so a caller appends either further row lines or the COLUMNS
// header. The sense carries its own leading blank, as in " MAX".
std::string head(const std::string& name, const std::string& sense = " MIN") {
  return "NAME          " + name + "\nOBJSENSE\n" + sense + "\nROWS\n N  OBJ\n";
}

// An objective constant is written as the negated right-hand side of the row OBJ, so +3 becomes
// -3.0, which the reader negates again. The column x gets no line under BOUNDS because a real
// variable from 0 upwards is what the format assumes without one.
TEST(MpsWriter, LinearObjectiveWithAConstant) {
  Model m("m", Sense::Minimize);
  const VarRef x = m.add_var("x", Vtype::Real, std::nullopt);
  m.set_objective(2.0 * x + 3.0);
  EXPECT_EQ(MpsTranslator::build_string(m), head("m") +
                                                "COLUMNS\n    x  OBJ  2.0\n"
                                                "RHS\n    RHS1      OBJ  -3.0\n"
                                                "BOUNDS\n"
                                                "ENDATA");
  // No constant, no objective line under RHS; an empty model.
  m.set_objective(1e-20 * x);
  // A tiny coefficient is written out in plain decimals, without an exponent and without being
  // rounded to 0. The RHS and BOUNDS headers stay even when nothing follows them.
  EXPECT_EQ(MpsTranslator::build_string(m),
            head("m") + "COLUMNS\n    x  OBJ  0.00000000000000000001\nRHS\nBOUNDS\nENDATA");
  EXPECT_EQ(MpsTranslator::build_string(Model()), head("unnamed") + "COLUMNS\nRHS\nBOUNDS\nENDATA");
}

// One model that reaches each section. COLUMNS follows the byte order of the names, while ROWS and
// RHS follow the order in which the constraints were added, and BOUNDS the order in which the
// terms first show the variables: y2, z and y1 from the objective, then w to v from c, then b from
// q1. The variable "unused" is in no term and leaves no line at all.
TEST(MpsWriter, EverySection) {
  Model m("t", Sense::Maximize);
  const auto var = [&](const char* name, Vtype vtype, std::optional<LazyBounds> bounds = std::nullopt) {
    return m.add_var(name, vtype, bounds);
  };
  const Bound free = Bound::unbounded();
  const VarRef x = var("x", Vtype::Real);
  // An integer column between markers without a bound line would read back as binary, so even the
  // default lower bound is written, as "LI 0.0".
  const VarRef y1 = var("y1", Vtype::Integer);
  const VarRef y2 = var("y2", Vtype::Integer, LazyBounds{0.0, 1.0});
  const VarRef z = var("z", Vtype::Real, LazyBounds{-1.5, 2.25});
  // Without the MI line, "UP 4.0" alone would read back as 0 to 4, since the lower side starts at
  // 0.
  const VarRef w = var("w", Vtype::Real, LazyBounds{free, 4.0});
  // Equal sides give a single FX line for an integer variable, whereas the real variable v below
  // gets an LO and a UP line with the same value.
  const VarRef k = var("k", Vtype::Integer, LazyBounds{3.0, 3.0});
  const VarRef q = var("q", Vtype::Integer, LazyBounds{free, 5.0});
  const VarRef r = var("r", Vtype::Integer, LazyBounds{free, free});
  const VarRef f = var("f", Vtype::Real, LazyBounds{free, free});
  // Negative zero counts as the default lower bound 0, so only the upper side is written.
  const VarRef u = var("u", Vtype::Real, LazyBounds{-0.0, 7.0});
  const VarRef l = var("l", Vtype::Real, LazyBounds{2.0, free});
  const VarRef v = var("v", Vtype::Real, LazyBounds{1.5, 1.5});
  const VarRef b = var("b", Vtype::Binary);
  var("unused", Vtype::Integer);
  // QUADOBJ holds the entries of a matrix that is halved on reading, so the square's 3 is written
  // as 6.0. The product x*y1 is written once, with its own coefficient 3.0, not in both orders.
  m.set_objective(2.0 * x - 1.0 * y2 + 0.5 * z + 3.0 * (x * x) + 3.0 * (x * y1) + 4.0);
  // QCMATRIX has no halving, and the reader adds both orders of a pair, so the coefficient 3 is
  // split into 1.5 for "x y1" and 1.5 for "y1 x". The right-hand side 0.0 of a constraint is
  // written too, unlike a missing objective constant.
  m.constraints().add_constraint(Constraint(3.0 * (x * y1) + y1 + y2, 0.0, Comparator::Le), "q2");
  m.constraints().add_constraint(
      Constraint(1.0 * z - 1.0 * w + k + q + r + f + u + l + v, -2.0, Comparator::Ge), "c");
  // In a constraint the square keeps its coefficient: 3.0 here against 6.0 for the same term in
  // the objective. The QCMATRIX block of q1 comes before that of q2, although q2 is the earlier
  // row.
  m.constraints().add_constraint(Constraint(3.0 * (x * x) + b, 1e6, Comparator::Eq), "q1");
  EXPECT_EQ(MpsTranslator::build_string(m),
            head("t", " MAX") +
                " L  q2\n G  c\n E  q1\n"
                "COLUMNS\n"
                "    b  q1  1.0\n"
                "    f  c  1.0\n" +
                kIntOrg +
                "    k  c  1.0\n" + kIntEnd +
                "    l  c  1.0\n" + kIntOrg +
                "    q  c  1.0\n"
                "    r  c  1.0\n" + kIntEnd +
                "    u  c  1.0\n"
                "    v  c  1.0\n"
                "    w  c  -1.0\n"
                "    x  OBJ  2.0\n" + kIntOrg +
                "    y1  q2  1.0\n"
                "    y2  OBJ  -1.0\n"
                "    y2  q2  1.0\n" + kIntEnd +
                "    z  OBJ  0.5\n"
                "    z  c  1.0\n"
                "RHS\n"
                "    RHS1      q2  0.0\n"
                "    RHS1      c  -2.0\n"
                "    RHS1      q1  1000000.0\n"
                "    RHS1      OBJ  -4.0\n"
                "BOUNDS\n"
                " LI BND1      y2  0.0\n UI BND1      y2  1.0\n"
                " LO BND1      z  -1.5\n UP BND1      z  2.25\n"
                " LI BND1      y1  0.0\n"
                " MI BND1      w\n UP BND1      w  4.0\n"
                " FX BND1      k  3.0\n"
                " MI BND1      q\n UI BND1      q  5.0\n"
                " FR BND1      r\n"
                " FR BND1      f\n"
                " UP BND1      u  7.0\n"
                " LO BND1      l  2.0\n"
                " LO BND1      v  1.5\n UP BND1      v  1.5\n"
                " BV BND1      b\n"
                "QUADOBJ\n"
                "    x  x  6.0\n"
                "    x  y1  3.0\n"
                "QCMATRIX   q1\n"
                "    x  x  3.0\n"
                "QCMATRIX   q2\n"
                "    x  y1  1.5\n"
                "    y1  x  1.5\n"
                "ENDATA");
}

TEST(MpsWriter, IntegerBlocks) {
  // The block closes right after a last integer column; an integer 0..1 reads back binary.
  Model m("m", Sense::Minimize);
  const VarRef a = m.add_var("a", Vtype::Real, std::nullopt);
  // The bounds 0 and 1 are written as LI and UI lines, not as BV, so the text still says integer.
  // The change to binary happens on reading, where an integer column with exactly these sides
  // becomes binary.
  const VarRef y = m.add_var("y", Vtype::Integer, LazyBounds{0.0, 1.0});
  m.set_objective(1.0 * a + 1.0 * y);
  const std::string text = MpsTranslator::build_string(m);
  EXPECT_EQ(text, head("m") + "COLUMNS\n    a  OBJ  1.0\n" + kIntOrg + "    y  OBJ  1.0\n" + kIntEnd +
                      "RHS\nBOUNDS\n LI BND1      y  0.0\n UI BND1      y  1.0\nENDATA");
  EXPECT_EQ(MpsTranslator::translate(text).var("y").vtype(), Vtype::Binary);
  // A variable used only in quadratic terms has a column line of coefficient 0 beside its bounds:
  // some readers drop a column that only QUADOBJ names, with its products.
  Model n("n", Sense::Minimize);
  const VarRef s = n.add_var("s", Vtype::Real, LazyBounds{1.0, 2.0});
  const VarRef t = n.add_var("t", Vtype::Real, std::nullopt);
  // The variable s has no linear term here, only the product with t, which is what calls for the
  // "s  OBJ  0.0" line.
  n.set_objective(1.0 * t + 2.0 * (s * t));
  const std::string quadratic = MpsTranslator::build_string(n);
  EXPECT_EQ(quadratic, head("n") +
                           "COLUMNS\n    s  OBJ  0.0\n    t  OBJ  1.0\nRHS\nBOUNDS\n LO BND1      s  1.0\n"
                           " UP BND1      s  2.0\n"
                           "QUADOBJ\n    s  t  2.0\nENDATA");
  const Model back = MpsTranslator::translate(quadratic);
  EXPECT_EQ(back.var("s").bounds(), (tessaro_types::Bounds{1.0, 2.0}));
  // The added zero entry must not pile up or vanish on the way: writing the model that was read
  // gives the same text again.
  EXPECT_EQ(MpsTranslator::build_string(back), quadratic);
}

// BOUNDS lists the variables in the order the terms first show them, those of terms whose
// coefficient came to 0 too, though COLUMNS and QCMATRIX leave such terms out.
TEST(MpsWriter, BoundsFollowTermsOfCoefficientZeroToo) {
  Model m("zeros", Sense::Minimize);
  const VarRef x = m.add_var("x", Vtype::Real, LazyBounds{1.0, 4.0});
  const VarRef y = m.add_var("y", Vtype::Integer, LazyBounds{-2.0, 3.0});
  const VarRef z = m.add_var("z", Vtype::Real, LazyBounds{-1.0, 5.0});
  const VarRef w = m.add_var("w", Vtype::Binary, std::nullopt);
  m.set_objective(2.0 * z);
  Expression linear = x + y;
  // Leaves x in c0 with the coefficient 1 - 1 = 0. It gets no column line, yet it is what puts x
  // ahead of y under BOUNDS.
  linear -= Expression::from_var(x);
  Expression quadratic = 1.0 * w + x * y;
  // The product's coefficient is now 0 as well, so c1 has no QCMATRIX block, and x gets no zero
  // column line as a variable of a live product would.
  quadratic -= x * y;
  m.constraints().add_constraint(Constraint(linear, 3.0, Comparator::Le), "c0");
  m.constraints().add_constraint(Constraint(quadratic, 0.0, Comparator::Ge), "c1");
  const std::string bounds =
      "BOUNDS\n"
      " LO BND1      z  -1.0\n UP BND1      z  5.0\n"
      " LO BND1      x  1.0\n UP BND1      x  4.0\n"
      " LI BND1      y  -2.0\n UI BND1      y  3.0\n"
      " BV BND1      w\n"
      "ENDATA";
  EXPECT_EQ(MpsTranslator::build_string(m), head("zeros") + " L  c0\n G  c1\nCOLUMNS\n    w  c1  1.0\n" + kIntOrg +
                                                "    y  c0  1.0\n" + kIntEnd + "    z  OBJ  2.0\nRHS\n" +
                                                "    RHS1      c0  3.0\n    RHS1      c1  0.0\n" + bounds);
  // Only the quadratic store keeps a term of coefficient 0: x and y first show in c1.
  m.constraints().remove_constraint("c0");
  // The new c0 comes after c1 in the order of rows. So c1 is gone through first, its linear term w
  // before its product, which gives z, w, x; were c0 still first, y would come before w.
  m.constraints().add_constraint(Constraint(1.0 * y, 3.0, Comparator::Le), "c0");
  EXPECT_NE(MpsTranslator::build_string(m).find("BOUNDS\n LO BND1      z  -1.0\n UP BND1      z  5.0\n"
                                                " BV BND1      w\n LO BND1      x  1.0\n"),
            std::string::npos);
}

// COLUMNS over many columns, whose grouping runs in several passes: each column's entries in the
// order of the rows (a row holds a column once), the columns in byte order of their names, which
// is not the order the terms first show them, the integer ones between markers.
TEST(MpsWriter, ColumnsOfManyVariablesInNameOrder) {
  for (const std::size_t count : {std::size_t{300}, std::size_t{5000}}) {
    std::mt19937_64 rng(count);
    Model m("many", Sense::Minimize);
    std::vector<VarRef> vars;
    for (std::size_t k = 0; k < count; ++k) {
      const Vtype vtype = rng() % 5 == 0 ? Vtype::Integer : Vtype::Real;
      // The random number scrambles the byte order against the order of creation, and the suffix
      // with k keeps the names distinct when two random numbers are equal.
      vars.push_back(m.add_var("v" + std::to_string(rng() % 1000000) + "_" + std::to_string(k), vtype, std::nullopt));
    }
    // rows[r][v]: the coefficient of variable v in row r (row 0 the objective's).
    std::vector<std::map<std::size_t, double>> rows(40);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      Expression e(m.environment());
      for (int t = 0; t < 60; ++t) {
        const std::size_t v = rng() % count;
        // A repeated draw is skipped, because adding it would sum two coefficients in the
        // expression while the table kept one. A row may thus hold fewer than 60 variables.
        if (rows[r].contains(v)) continue;
        // Whole numbers from -9 to 9. A draw of 9 gives 0, so some terms have the coefficient 0
        // and must be missing from the text.
        rows[r][v] = static_cast<double>(rng() % 19) - 9.0;
        e += rows[r][v] * vars[v];
      }
      if (r == 0) {
        m.set_objective(e);
      } else {
        // Rows are added in numeric order, r9 before r10. Entries of a column must follow that
        // order and not the byte order of the row names, which would put r10 first.
        m.constraints().add_constraint(Constraint(e, 0.0, Comparator::Le), "r" + std::to_string(r));
      }
    }
    // The map's string order compares bytes, which is the order expected of the columns, and its
    // value leads back to the variable's index in the table.
    std::map<std::string, std::size_t> by_name;
    for (std::size_t v = 0; v < count; ++v) by_name[vars[v].name()] = v;
    std::string expected = "COLUMNS\n";
    bool in_integers = false;
    for (const auto& [name, v] : by_name) {
      std::string lines;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto entry = rows[r].find(v);
        if (entry == rows[r].end() || entry->second == 0.0) continue;
        // The cast to int loses nothing, since the coefficients are whole; -3 gives "-3.0", the
        // writer's form for such a number.
        lines += "    " + name + "  " + (r == 0 ? std::string("OBJ") : "r" + std::to_string(r)) + "  " +
                 std::to_string(static_cast<int>(entry->second)) + ".0\n";
      }
      // Must come before the marker logic: a column without lines would otherwise open or close an
      // integer block around nothing.
      if (lines.empty()) continue;
      const bool integer = vars[v].vtype() == Vtype::Integer;
      // A marker is due only where the kind changes between neighbouring written columns, so a run
      // of integer columns shares one block.
      if (integer != in_integers) expected += integer ? kIntOrg : kIntEnd;
      in_integers = integer;
      expected += lines;
    }
    // When the last written column is an integer one, no later real column closes the block.
    if (in_integers) expected += kIntEnd;
    const std::string text = MpsTranslator::build_string(m);
    const std::size_t begin = text.find("COLUMNS\n");
    // Cuts out the text from the COLUMNS header up to the RHS header. The names begin with a
    // lower-case v or r, so neither search can stop inside a name.
    EXPECT_EQ(text.substr(begin, text.find("RHS\n") - begin), expected) << count;
  }
}

// The vectors' names: "RHS1" and "BND1", or the stem followed by the first number from 1 that makes a
// name no row or column has, against a probe of every number in turn over names that take numbers
// of the stems ("RHS7", "BND12") and names that take none ("RHS07", "BND3x", "RHS", "Rhs2", "RHS+1").
TEST(MpsWriter, VectorsTakeTheFirstFreeNumber) {
  std::mt19937_64 rng(72);
  for (int round = 0; round < 200; ++round) {
    const std::size_t count = 1 + rng() % 40;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < count; ++k) {
      const std::string stem = rng() % 2 ? "RHS" : "BND";
      // Numbers run from 0 to count + 1, close to the number of names, so the first candidates are
      // often taken and gaps are common. The 0 must not matter, since the search starts from 1.
      const std::string number = std::to_string(rng() % (count + 2));
      switch (rng() % 8) {
        case 0: names.push_back(stem + "0" + number); break;
        case 1: names.push_back(stem + number + "x"); break;
        case 2: names.push_back(rng() % 2 ? stem : "Rhs" + number); break;
        // A number too large for 32 bits, which a parser of the taken numbers has to cope with.
        case 3: names.push_back(stem + "9999999999"); break;
        default: names.push_back(stem + number);
      }
    }
    Model m("vectors", Sense::Minimize);
    Expression objective(m.environment());
    std::size_t rows = 0;
    for (const std::string& name : names) {
      // Each name ends up as a row or a column: one whose row exists already is tried as a column,
      // and one is passed over only when a column has it. That is why the probe below may search
      // the list instead of the model.
      if (rng() % 2 && !m.constraints().contains(name)) {
        const VarRef v = m.add_var("v" + std::to_string(rows), Vtype::Binary, std::nullopt);
        m.constraints().add_constraint(Constraint(1.0 * v, 1.0, Comparator::Le), name);
        ++rows;
      } else if (!m.environment().contains(name)) {
        objective += 1.0 * m.add_var(name, Vtype::Binary, std::nullopt);
      }
    }
    const VarRef last = m.add_var("z", Vtype::Binary, std::nullopt);
    // Ensures at least one constraint, and so a line under RHS: the objective has no constant, and
    // the draws above may have made columns only.
    m.constraints().add_constraint(Constraint(1.0 * last, 1.0, Comparator::Le), "zz");
    m.set_objective(objective + last);
    const auto probe = [&](const std::string& stem) {
      // Ends without a limit of its own, because a finite list cannot take every number.
      for (std::size_t k = 1;; ++k) {
        if (std::find(names.begin(), names.end(), stem + std::to_string(k)) == names.end()) {
          return stem + std::to_string(k);
        }
      }
    };
    const std::string text = MpsTranslator::build_string(m);
    std::string rhs = probe("RHS");
    // The name is padded to 8 characters and followed by two blanks, so "RHS1" is followed by six.
    // The maximum keeps resize from cutting a longer name.
    rhs.resize(std::max<std::size_t>(rhs.size(), 8), ' ');
    std::string bnd = probe("BND");
    // The field of the bound vector is 10 characters including its blanks, so "BND1" is followed
    // by six. At most 40 names are taken, so the name here stays far below that width.
    bnd.resize(std::max<std::size_t>(bnd.size(), 10), ' ');
    EXPECT_NE(text.find("RHS\n    " + rhs + "  "), std::string::npos) << text;
    // All variables are binary, so the first line under BOUNDS is a BV line whichever variable
    // comes first.
    const std::string bound_line = "BOUNDS\n BV " + bnd;
    const std::size_t at = text.find(bound_line);
    // Has to stop the test on failure, since the next check uses the position as an index.
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text[at + bound_line.size()], ' ') << text;  // the column's name
  }
}

// Where a million columns take BND1 ... BND999999, the bound vector's name of ten characters is followed
// by the blanks of a field, not glued to the column's name.
TEST(MpsWriter, ALongBoundVectorNameKeepsItsField) {
  Model m("vectors", Sense::Minimize);
  Expression objective(m.environment());
  // Takes the numbers 0 to 999999, so the first free one from 1 is 1000000, and "BND1000000" fills
  // all ten characters of the field by itself.
  for (int k = 0; k < 1000000; ++k) objective += 1.0 * m.add_var("BND" + std::to_string(k), Vtype::Binary, std::nullopt);
  m.set_objective(objective);
  const std::string text = MpsTranslator::build_string(m);
  EXPECT_NE(text.find("BOUNDS\n BV BND1000000  BND0\n BV BND1000000  BND1\n"), std::string::npos);
}

// Each case changes a fresh model with three real variables and expects one exact error. Cases
// with two faults fix the order of the checks: variable types first, then the objective, then the
// constraints.
TEST(MpsWriter, Refusals) {
  const std::string kSpin = "translation error: MPS files cannot contain variables of type Spin";
  const std::string kInverted = "translation error: MPS files cannot contain variables of type InvertedBinary";
  const std::string kObjective = "translation error: MPS files cannot contain higher-order objective terms";
  const std::string kConstraint = "translation error: MPS files cannot contain higher-order constraint terms";
  struct Case {
    const char* what;
    std::function<void(Model&, const VarRef&, const VarRef&, const VarRef&)> change;
    std::string error;
  };
  const Case cases[] = {
      {"unused spin", [](Model& m, auto&, auto&, auto&) { m.add_var("s", Vtype::Spin, std::nullopt); }, kSpin},
      {"inverted binary",
       [](Model& m, auto&, auto&, auto&) { m.set_objective(2.0 * ~m.add_var("b", Vtype::Binary, std::nullopt)); },
       kInverted},
      {"first offending type in environment order",
       [](Model& m, auto&, auto&, auto&) {
         // The spin variable enters the environment before the inverted one, so its type is the
         // one reported.
         m.add_var("s", Vtype::Spin, std::nullopt);
         (void)~m.add_var("b", Vtype::Binary, std::nullopt);
       },
       kSpin},
      {"objective", [](Model& m, auto& x, auto& y, auto& z) { m.set_objective(x * y * z); }, kObjective},
      {"constraint",
       [](Model& m, auto& x, auto& y, auto& z) {
         m.constraints().add_constraint(Constraint(x * y * z, 1.0, Comparator::Le), "r");
       },
       kConstraint},
      {"objective before constraint",
       [](Model& m, auto& x, auto& y, auto& z) {
         // The constraint is set first, yet the objective is reported. The objective's x*x*y has
         // only two different variables but counts as degree three.
         m.constraints().add_constraint(Constraint(x * y * z, 1.0, Comparator::Le), "r");
         m.set_objective(x * x * y);
       },
       kObjective},
      {"variables before terms",
       [](Model& m, auto& x, auto& y, auto& z) {
         m.set_objective(x * y * z);
         m.add_var("s", Vtype::Spin, std::nullopt);
       },
       kSpin},
      {"removed variable",
       [](Model& m, auto& x, auto& y, auto&) {
         // Removing y leaves the objective with a term whose variable is gone. The error names its
         // id, 1 as the second variable added, and comes without the "translation error" prefix.
         m.set_objective(x + y);
         m.environment().remove(y);
       },
       "variable does not exist: 1"},
  };
  for (const Case& c : cases) {
    Model m("m", Sense::Minimize);
    const VarRef x = m.add_var("x", Vtype::Real, std::nullopt);
    const VarRef y = m.add_var("y", Vtype::Real, std::nullopt);
    const VarRef z = m.add_var("z", Vtype::Real, std::nullopt);
    c.change(m, x, y, z);
    EXPECT_EQ(error_of([&] { MpsTranslator::build_string(m); }), c.error) << c.what;
  }
  // Keys that read back as the objective row or as several fields; a key holding "MARKER" is fine.
  for (const std::string key : {"OBJ", "a b", " a", "a\t", "a\nb", "a\u00a0b", "a\u3000b"}) {
    Model m("m", Sense::Minimize);
    const VarRef x = m.add_var("x", Vtype::Real, std::nullopt);
    // Stands outside error_of, so the key has to be accepted here and refused only when the text
    // is built.
    m.constraints().file(key, Constraint(1.0 * x, 1.0, Comparator::Le));
    // A second fault, to show that the constraint names are checked before the variable types: the
    // expected error is about the name, not about Spin.
    m.add_var("s", Vtype::Spin, std::nullopt);
    EXPECT_EQ(error_of([&] { MpsTranslator::build_string(m); }),
              "translation error: cannot write the constraint name '" + key + "' to an MPS file");
  }
  // Only the exact name "OBJ" clashes with the objective row, so another case or a longer name
  // passes. U+200B is not white space in Unicode, unlike U+00A0 and U+3000 above, so it does not
  // split a field.
  for (const std::string key : {"obj", "OBJ1", "MARKER", "a\u200bb"}) {
    Model m("m", Sense::Minimize);
    const VarRef x = m.add_var("x", Vtype::Real, std::nullopt);
    m.set_objective(2.0 * x);
    m.constraints().file(key, Constraint(1.0 * x, 1.0, Comparator::Le));
    const Model back = MpsTranslator::translate(MpsTranslator::build_string(m));
    ASSERT_EQ(back.constraints().size(), 1u) << key;
    EXPECT_EQ(back.constraints().begin()->first, key);
    // The coefficients differ, 2 in the objective and 1 in the constraint, so a row taken for the
    // objective would show.
    EXPECT_EQ(back.objective().linear(back.var("x").id()), 2.0) << key;
  }
}

TEST(MpsWriter, WritesFiles) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir_template[] = "/tmp/mps_writer_XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string path = dir + "/model.mps";
  {
    std::ofstream old(path);
    // Longer than the text to come, so a write that did not truncate the file would leave '#'
    // characters at its end. The enclosing block closes the stream before the writer opens the
    // path.
    old << std::string(1000, '#');
  }
  Model m("m", Sense::Minimize);
  m.set_objective(3.0 * m.add_var("x", Vtype::Integer, std::nullopt));
  // With a path the text goes to the file and nothing is returned; without one, as below, the text
  // itself is returned.
  EXPECT_FALSE(MpsTranslator::back_translate(m, path).has_value());
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), *MpsTranslator::back_translate(m));

  // A model that cannot be written touches no file.
  m.add_var("s", Vtype::Spin, std::nullopt);
  const std::string untouched = dir + "/untouched.mps";
  EXPECT_NE(error_of([&] { MpsTranslator::back_translate(m, untouched); }), "");
  EXPECT_NE(access(untouched.c_str(), F_OK), 0);
  // An empty model can be written, so the missing directory is the only cause of failure, and the
  // system's message is passed on.
  EXPECT_EQ(error_of([&] { MpsTranslator::back_translate(Model(), dir + "/missing/model.mps"); }),
            "translation error: No such file or directory (os error 2)");
  // The file has to go first, as rmdir removes only an empty directory.
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

TEST(MpsWriter, RandomModelsRoundTrip) {
  std::mt19937_64 rng(9);
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    const Model original = lp_testing::random_lp_model(seed, false);
    const std::string first = MpsTranslator::build_string(original);
    const Model read = MpsTranslator::translate(first);
    const std::string second = MpsTranslator::build_string(read);
    // Stability is asked of the second text, not the first: reading may change the model once, as
    // when an integer from 0 to 1 turns binary, but a further round must change nothing.
    ASSERT_EQ(MpsTranslator::build_string(MpsTranslator::translate(second)), second) << first;

    ASSERT_EQ(read.name(), original.name());
    ASSERT_EQ(read.sense(), original.sense());
    ASSERT_EQ(read.constraints().size(), original.constraints().size());
    // Every used variable keeps its bounds; its type too when it has a column line, except an
    // integer one from 0 to 1, which reads back binary.
    for (const VarRef& var : original.vars()) {
      if (!read.environment().contains(var.name())) continue;  // only zero terms
      const VarRef back = read.var(var.name());
      EXPECT_EQ(bound_sides(back.bounds()), bound_sides(var.bounds())) << seed << " " << var.name();
      const bool zero_one = bound_sides(var.bounds()) == std::pair(0.0, 1.0);
      // Looks for a line that starts with the name, before the RHS header. The limit matters
      // because QUADOBJ and QCMATRIX lines have the same indent, and the two blanks after the name
      // keep x from matching x1. A name not found gives npos, which is not below the limit.
      const bool column = first.find("\n    " + var.name() + "  ") < first.find("\nRHS\n");
      if (column && var.vtype() != Vtype::Binary) {
        EXPECT_EQ(back.vtype(), zero_one && var.vtype() == Vtype::Integer ? Vtype::Binary : var.vtype())
            << seed << " " << var.name();
      }
    }
    std::map<std::string, double> point;
    for (int k = 0; k < 20; ++k) {
      for (const VarRef& var : original.environment().vars()) {
        // A binary variable's square is the variable: binary values where the type changed.
        const bool binary = read.environment().contains(var.name()) && read.var(var.name()).vtype() == Vtype::Binary;
        // For an integer y from 0 to 1 that was read as binary, y*y has become y: at y = 2 the
        // models would give 4 and 2, at 0 and 1 they agree. Other variables may leave their
        // bounds, since only the values of the expressions are compared.
        point[var.name()] = binary ? static_cast<double>(rng() % 2)
                                   : std::uniform_real_distribution<double>(-3.0, 3.0)(rng);
      }
      // The point is keyed by name, which both models share, so it does not depend on the order in
      // which the reader creates the variables.
      expect_same_model_values(original, read, point, std::to_string(seed));
    }
  }
}

}  // namespace

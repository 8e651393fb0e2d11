// The LP and MPS writers find each term's variable through its handle: a variable of another
// environment by its name, the model's variable of that name when there is one.
#include <gtest/gtest.h>

#include <string>

#include "core/ops/arithmetic.hpp"
#include "translate/lp/translator.hpp"
#include "translate/mps/translator.hpp"

namespace {

using tessaro_core::ArcEnv;
using tessaro_core::Constraint;
using tessaro_core::Model;
using tessaro_core::VarRef;
using tessaro_translate::lp::LpTranslator;
using tessaro_translate::mps::MpsTranslator;
using tessaro_types::Comparator;
using tessaro_types::LazyBounds;
using tessaro_types::Sense;
using tessaro_types::Vtype;

// The model's environment holds x and y; the other one a, x and w, so that each id of the other
// names another variable in the model's (or none).
struct TwoEnvironments {
  Model m{"m", Sense::Minimize};
  VarRef x = m.add_var("x", Vtype::Real, std::nullopt);
  VarRef y = m.add_var("y", Vtype::Integer, LazyBounds{0.0, 10.0});
  ArcEnv other;
  VarRef a = other.insert("a", Vtype::Binary, std::nullopt);
  VarRef other_x = other.insert("x", Vtype::Real, std::nullopt);
  VarRef w = other.insert("w", Vtype::Integer, LazyBounds{-5.0, 5.0});

  TwoEnvironments() {
    m.set_objective(2.0 * other_x + 3.0 * a);
    m.constraints().add_constraint(Constraint(x + y, 4.0, Comparator::Le), "r1");
    m.constraints().add_constraint(Constraint(w - other_x, -1.0, Comparator::Ge), "r2");
  }
};

TEST(WriterEnvironments, LpFindsVariablesOfAnotherEnvironmentByName) {
  TwoEnvironments s;
  EXPECT_EQ(LpTranslator::build_string(s.m),
            "\\ Model m\n\\ Problem name: m\n\nMinimize\n"
            " 3 a + 2 x + 0 y + 0 w\n"
            "Subject To\n r1: 1 x + 1 y <= 4\n r2: - 1 x + 1 w >= -1\n"
            "Bounds\n x >= 0\n 0 <= y <= 10\n"
            "Binaries\n a\nGenerals\n y w\nEnd");
}

TEST(WriterEnvironments, MpsFindsVariablesOfAnotherEnvironmentByName) {
  TwoEnvironments s;
  EXPECT_EQ(MpsTranslator::build_string(s.m),
            "NAME          m\nOBJSENSE\n MIN\nROWS\n N  OBJ\n L  r1\n G  r2\nCOLUMNS\n"
            "    a  OBJ  3.0\n"
            "    w  r2  1.0\n"
            "    x  OBJ  2.0\n    x  r1  1.0\n    x  r2  -1.0\n"
            "    MARK0000  'MARKER'                 'INTORG'\n"
            "    y  r1  1.0\n"
            "    MARK0000  'MARKER'                 'INTEND'\n"
            "RHS\n    RHS1      r1  4.0\n    RHS1      r2  -1.0\n"
            "BOUNDS\n BV BND1      a\n LI BND1      y  0.0\n UI BND1      y  10.0\n"
            " LI BND1      w  -5.0\n UI BND1      w  5.0\n"
            "ENDATA");
}

}  // namespace

/*
 * Compares the text of whole models with exact strings: the sectioned layout from format_plain and
 * the one-line summary from format_debug. Each test builds a model whose variables, bounds and
 * terms bring out particular layout rules, and the last one checks line widths instead of fixed
 * text.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/ops/arithmetic.hpp"
#include "io/format.hpp"

namespace {

using namespace tessaro_core;
using tessaro_types::Comparator;

TEST(ModelText, Layout) {
  Model m("m", Sense::Minimize);
  VarRef x = m.add_var("x", Vtype::Binary, std::nullopt);
  VarRef y = m.add_var("y", Vtype::Binary, std::nullopt);
  // z occurs in neither the objective nor a constraint, yet it is printed under Bounds and
  // Integer.
  m.add_var("z", Vtype::Integer, LazyBounds{0.0, 10.0});
  m.set_objective(3.0 * (x * y) + 2.0 * x - y + 5.0);
  m.constraints().add_constraint(Constraint(x + y, 1.0, Comparator::Le, "c0"));
  // Terms run from the highest degree down to the offset, and a coefficient of 1 or -1 shows only
  // its sign.
  EXPECT_EQ(tessaro_io::format_plain(m),
            "Model: m\nMinimize\n  3 * x * y + 2 * x - y + 5\nSubject To\n  c0: x + y <= 1\nBounds\n  0 <= z <= 10\n"
            "Binary\n  x y\nInteger\n  z");
  Model small("m", Sense::Minimize);
  small.set_objective(Expression::from_var(small.add_var("x", Vtype::Binary, std::nullopt)));
  EXPECT_EQ(tessaro_io::format_debug(small), "Model(name=m, sense=Minimize, objective=x, constraints={})");
}

TEST(ModelText, SectionsBoundsAndEdgeTerms) {
  Model m("m", Sense::Maximize);
  VarRef z = m.add_var("z", Vtype::Integer, std::nullopt);
  // An explicitly unbounded lower side with no upper side given prints as "unbounded", whereas z
  // above, given no bounds at all, prints with a lower bound of 0.
  m.add_var("r", Vtype::Real, LazyBounds{tessaro_types::Bound::unbounded(), std::nullopt});
  m.add_var("w", Vtype::Real, LazyBounds{tessaro_types::Bound::unbounded(), 5.0});
  // An empty left-hand side prints as nothing, which leaves two blanks before the comparator.
  m.constraints().add_constraint(Constraint(Expression(m.environment()), 1.0, Comparator::Le, "c0"));
  // The constant moves to the right-hand side, 0 - 0.5 = -0.5, and the cubic term is printed first
  // although written second.
  m.constraints().add_constraint(Constraint(-2.5 * z - z * z * z + 0.5, 0.0, Comparator::Ge, "c1"));
  EXPECT_EQ(tessaro_io::format_plain(m),
            "Model: m\nMaximize\n  \nSubject To\n  c0:  <= 1\n  c1: -z * z * z - 2.5 * z >= -0.5\nBounds\n  0 <= z\n"
            "  r unbounded\n  w <= 5\nInteger\n  z\nReal\n  r w");
}

TEST(ModelText, WrapsAtEightyColumns) {
  Model m("wrap", Sense::Minimize);
  Expression objective(m.environment());
  for (int i = 0; i < 30; ++i) {
    // Thirty terms of 16 or 17 characters, joined by " + ", take 587 characters, far more than one
    // line holds.
    objective += 1.5 * m.add_var("variable_" + std::to_string(i), Vtype::Binary, std::nullopt);
  }
  m.set_objective(std::move(objective));
  m.constraints().add_constraint(Constraint(m.objective() + 0.0, 1.0, Comparator::Le, "long"));
  const std::string text = tessaro_io::format_plain(m);
  std::size_t start = 0;
  bool saw_constraint_wrap = false;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line has no newline after it, so it ends with the text.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_NE(line.back(), ' ') << line;
    if (line.rfind("    + 1.5", 0) == 0) saw_constraint_wrap = true;  // constraint lines wrap by four
    start = end + 1;
  }
  EXPECT_TRUE(saw_constraint_wrap) << text;
  EXPECT_NE(text.find("\n  + 1.5 * variable_"), std::string::npos) << text;  // the objective by two

  // "Model: " and 90 characters make 97 columns, so the break falls before the header and the text
  // opens with a newline.
  Model long_name(std::string(90, 'n'), Sense::Minimize);
  EXPECT_EQ(tessaro_io::format_plain(long_name).substr(0, 8), "\nModel: ");
}

}  // namespace

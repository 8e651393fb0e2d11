// The QUBO translator: matrices into models and models into matrices, their checks, and the
// energy x'Qx + offset of random matrices against the models' own values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/constraint.hpp"
#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "model_description.hpp"
#include "translate/qubo/translator.hpp"
#include "translate/translation_target.hpp"

namespace {

using tessaro_core::Constraint;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::VarRef;
using tessaro_translate::qubo::Qubo;
using tessaro_translate::qubo::QuboTranslator;
using tessaro_types::Comparator;
using tessaro_types::Sense;
using tessaro_types::Vtype;

// Calls the translator with every argument but the matrix and its size optional, so that each test
// states just what it checks. The matrix is row-major and is taken by value because it is moved
// on.
Model translate(std::vector<double> matrix, std::size_t n, std::optional<double> offset = std::nullopt,
                std::optional<std::vector<std::string>> names = std::nullopt,
                std::optional<std::string> name = std::nullopt, std::optional<Vtype> vtype = std::nullopt) {
  return QuboTranslator::translate(std::move(matrix), n, offset, std::move(names), std::move(name), vtype);
}

// Covers the defaults, the texts of the refusals and how cells become terms. Cell (i, i) becomes a
// linear term and cells (i, j) and (j, i) add up to one product.
TEST(QuboTranslator, MatrixIntoModel) {
  // The cells 2 and 4 lie on either side of the diagonal and meet in 2 + 4 = 6 for x_0*x_1.
  // Without names the variables are x_0 and x_1, and without a type they are Binary.
  EXPECT_EQ(describe(translate({1, 2, 4, 3}, 2)),
            "unnamed | x_0:Binary[0,1] x_1:Binary[0,1] | obj: 1*x_0 3*x_1 6*x_0*x_1");
  // Here 2 and -2 cancel, so the product leaves no term at all, and the offset 5 becomes the
  // objective's constant.
  EXPECT_EQ(describe(translate({1, 2, -2, 3}, 2, 5.0, std::vector<std::string>{"a", "b"}, "q", Vtype::Spin)),
            "q | a:Spin[-1,1] b:Spin[-1,1] | obj: 1*a 3*b 5");
  EXPECT_EQ(describe(translate({}, 0)), "unnamed | | obj:");
  EXPECT_EQ(translate({1, 2, 4, 3}, 2).sense(), Sense::Minimize);

  // Three names for two variables are refused with both counts in the message, while a repeated
  // name gets as far as the environment's own error.
  EXPECT_EQ(error_of([] { translate({1, 2, 4, 3}, 2, std::nullopt, std::vector<std::string>{"a", "b", "c"}); }),
            "number of variable names does not match number of variables: is 3, expected 2");
  EXPECT_EQ(error_of([] { translate({1, 2, 4, 3}, 2, std::nullopt, std::vector<std::string>{"a", "a"}); }),
            "variable exists: a");
  // The expected text comes from add_var itself, so the test holds the translator to the model's
  // naming rule without repeating its wording.
  EXPECT_EQ(error_of([] { translate({1, 2, 4, 3}, 2, std::nullopt, std::vector<std::string>{"a", "1b"}); }),
            error_of([] { Model().add_var("1b", Vtype::Binary, std::nullopt); }));
}

TEST(QuboTranslator, ModelIntoMatrix) {
  Model m;
  const VarRef x0 = m.add_var("x_0", Vtype::Binary, std::nullopt);
  const VarRef x1 = m.add_var("x_1", Vtype::Binary, std::nullopt);
  // The product's coefficient 6 must come back as 3 in cell (0, 1) and 3 in cell (1, 0). The
  // constant 5 has no cell and goes into the offset.
  m.set_objective(1.0 * x0 + 3.0 * x1 + 6.0 * (x0 * x1) + 5.0);
  const Qubo qubo = QuboTranslator::back_translate(m);
  EXPECT_EQ(qubo, (Qubo{"unnamed", {1, 3, 3, 3}, {"x_0", "x_1"}, 2, 5.0, Vtype::Binary}));
  // The way back adds the two halves again, 3 + 3 = 6, so the description equals the first
  // model's.
  EXPECT_EQ(describe(translate(qubo.matrix, qubo.size, qubo.offset, qubo.variable_names)), describe(m));

  // Every variable of the environment has a row and a column, used or not; an unused one's type
  // does not count.
  m.add_var("unused", Vtype::Integer, std::nullopt);
  // The third row and column are zero. The Integer variable has no term, so the result still says
  // Binary and is not refused.
  EXPECT_EQ(QuboTranslator::back_translate(m),
            (Qubo{"unnamed", {1, 3, 0, 3, 3, 0, 0, 0, 0}, {"x_0", "x_1", "unused"}, 3, 5.0, Vtype::Binary}));
  Model empty("e", Sense::Minimize);
  empty.add_var("s", Vtype::Spin, std::nullopt);
  // Without a term no variable decides the type, so Binary is reported although the only variable
  // is a Spin.
  EXPECT_EQ(QuboTranslator::back_translate(empty), (Qubo{"e", {0}, {"s"}, 1, 0.0, Vtype::Binary}));

  Model spin;
  const VarRef s = spin.add_var("s", Vtype::Spin, std::nullopt);
  const VarRef t = spin.add_var("t", Vtype::Spin, std::nullopt);
  spin.set_objective(-2.0 * (s * t) + 0.5 * t);
  // The coefficient -2 is halved into -1 and -1, and t's 0.5 lands in the last diagonal cell.
  EXPECT_EQ(QuboTranslator::back_translate(spin), (Qubo{"unnamed", {0, -1, -1, 0.5}, {"s", "t"}, 2, 0.0, Vtype::Spin}));

  // An unused inverted partner has its own zero row and column.
  Model partner;
  const VarRef b = partner.add_var("b", Vtype::Binary, std::nullopt);
  (void)~b;
  partner.set_objective(2.0 * b);
  EXPECT_EQ(QuboTranslator::back_translate(partner), (Qubo{"unnamed", {2, 0, 0, 0}, {"b", "~b"}, 2, 0.0, Vtype::Binary}));
}

// Most cases carry more than one fault, or sit next to a similar one, to fix the order of the
// checks: degree, constraints, sense, then types. Moving a check in the translator changes which
// message such a model gets.
TEST(QuboTranslator, Refusals) {
  const std::string kNotQuadratic = "the model is not linear or quadratic";
  const std::string kConstrained = "the model is not unconstrained";
  const std::string kMaximize = "the model's sense is not Minimize";
  const std::string kSingle = "unexpected Vtype: model's variables must be a single vtype";
  const std::string kBinaryOrSpin = "unexpected Vtype: model's vtype must be binary or spin";
  struct Case {
    const char* what;
    std::function<void(Model&)> build;
    std::string error;
  };
  const auto var = [](Model& m, const char* name, Vtype vtype = Vtype::Binary) {
    return m.add_var(name, vtype, std::nullopt);
  };
  const Case cases[] = {
      {"integer", [&](Model& m) { m.set_objective(2.0 * var(m, "i", Vtype::Integer)); }, kBinaryOrSpin},
      {"binary and spin",
       [&](Model& m) { m.set_objective(var(m, "b") + var(m, "s", Vtype::Spin)); },
       kSingle},
      {"constraint with a higher-order term",
       [&](Model& m) {
         // This model breaks three rules at once: a cubic term, a constraint and the sense
         // Maximize. The degree must be reported.
         const VarRef x = var(m, "x"), y = var(m, "y"), z = var(m, "z");
         m.constraints().add_constraint(Constraint(1.0 * x, 1.0, Comparator::Le), "c");
         m.set_objective(x * y * z);
         m.set_sense(Sense::Maximize);
       },
       kNotQuadratic},
      {"higher-order terms that cancel in sum",
       [&](Model& m) {
         // The coefficients 1 and -1 add up to 0 over six different variables, so a degree check
         // that only sums the higher-order coefficients would miss both terms.
         m.set_objective(var(m, "x") * var(m, "y") * var(m, "z") - var(m, "u") * var(m, "v") * var(m, "w"));
       },
       kNotQuadratic},
      {"constraint before sense",
       [&](Model& m) {
         m.constraints().add_constraint(Constraint(1.0 * var(m, "x"), 1.0, Comparator::Le), "c");
         m.set_sense(Sense::Maximize);
       },
       kConstrained},
      {"sense before types",
       [&](Model& m) {
         m.set_objective(1.0 * var(m, "i", Vtype::Integer));
         m.set_sense(Sense::Maximize);
       },
       kMaximize},
      {"a binary and its inverted partner",
       [&](Model& m) {
         // A binary and its partner count as two types, hence the single-type error. The partner
         // alone is one type, but neither Binary nor Spin, hence the other text in the next case.
         const VarRef x = var(m, "x");
         m.set_objective(x + ~x);
       },
       kSingle},
      {"an inverted binary alone", [&](Model& m) { m.set_objective(2.0 * ~var(m, "x")); }, kBinaryOrSpin},
  };
  for (const Case& c : cases) {
    Model m;
    c.build(m);
    EXPECT_EQ(error_of([&] { QuboTranslator::back_translate(m); }), c.error) << c.what;
  }
}

// The energy of the row-major n-by-n matrix: the diagonal linear, the other cells quadratic
// (x'Mx + offset for binary values).
double energy(const std::vector<double>& m, std::size_t n, const std::vector<double>& x, double offset) {
  double sum = offset;
  for (std::size_t i = 0; i < n; ++i) {
    // The diagonal multiplies x[i] once, not twice. For spins x[i] * x[i] is 1, which would turn a
    // linear term into a constant. With {1, 2, 4, 3}, x = {1, 1} and no offset the sum is 10.
    for (std::size_t j = 0; j < n; ++j) sum += m[i * n + j] * x[i] * (i == j ? 1.0 : x[j]);
  }
  return sum;
}

TEST(QuboTranslator, RandomMatricesKeepTheirEnergies) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> uniform(-5.0, 5.0);
  for (int round = 0; round < 200; ++round) {
    // Sizes run from 1 to 6, so the loop over all assignments below takes at most 2^6 = 64 steps a
    // round.
    const std::size_t n = 1 + rng() % 6;
    const Vtype vtype = rng() % 2 ? Vtype::Binary : Vtype::Spin;
    std::vector<double> matrix(n * n);
    // About a quarter of the cells are zero, so that terms go missing. The others are multiples of
    // 1/8, which a double holds exactly, also after adding two of them and halving the sum.
    for (double& cell : matrix) cell = rng() % 4 == 0 ? 0.0 : std::round(uniform(rng) * 8) / 8;
    const double offset = uniform(rng);
    const Model model = translate(matrix, n, offset, std::nullopt, std::nullopt, vtype);
    const Qubo qubo = QuboTranslator::back_translate(model);
    ASSERT_EQ(qubo.size, n);
    // A model without terms says Binary.
    EXPECT_EQ(qubo.vtype, model.objective().is_constant() ? Vtype::Binary : vtype);
    // The input is seldom symmetric, but the output must be, and exactly so: both cells hold the
    // same half.
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(qubo.matrix[i * n + j], qubo.matrix[j * n + i]);
    }
    // Every assignment: the model, the matrix given and the matrix returned agree.
    for (std::size_t bits = 0; bits < (std::size_t{1} << n); ++bits) {
      std::vector<double> x(n);
      // Bit i of the counter chooses the value of variable i: set is 1, clear is 0 for Binary and
      // -1 for Spin. With n = 2 and bits = 2 a Spin model gets {-1, 1}.
      for (std::size_t i = 0; i < n; ++i) x[i] = (bits >> i) & 1 ? 1.0 : (vtype == Vtype::Binary ? 0.0 : -1.0);
      const double value = model.objective().evaluate_sample_quick(x);
      EXPECT_NEAR(value, energy(matrix, n, x, offset), 1e-9) << round;
      EXPECT_NEAR(value, energy(qubo.matrix, n, x, qubo.offset), 1e-9) << round;
    }
  }
}

TEST(TranslationTarget, ValuesAndTexts) {
  using tessaro_translate::TranslationTarget;
  const std::pair<TranslationTarget, const char*> targets[] = {{TranslationTarget::Qubo, "Qubo"},
                                                               {TranslationTarget::Lp, "Lp"},
                                                               {TranslationTarget::Mps, "Mps"},
                                                               {TranslationTarget::Bqm, "Bqm"},
                                                               {TranslationTarget::Cqm, "Cqm"}};
  for (std::size_t k = 0; k < std::size(targets); ++k) {
    // The position in the list doubles as the expected number, so reordering the enumerators or
    // inserting one between them fails here.
    EXPECT_EQ(static_cast<std::size_t>(targets[k].first), k);
    EXPECT_EQ(tessaro_translate::to_string(targets[k].first), targets[k].second);
  }
}

}  // namespace

// The built-in analyses: what each computes, and what its step leaves in the analysis cache.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/constraint.hpp"
#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "test_passes.hpp"
#include "transform/analysis/check_model_specs.hpp"
#include "transform/analysis/max_bias.hpp"
#include "transform/analysis/min_val_in_constr.hpp"
#include "transform/analysis/specs.hpp"
#include "transpiler/manager.hpp"

namespace {

using namespace tessaro_transform::analysis;
using tessaro_core::Constraint;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::VarRef;
using tessaro_transform::into_step;
using tessaro_transform::PassContext;
using tessaro_transpiler::AnalysisManager;
using tessaro_types::Bound;
using tessaro_types::Comparator;
using tessaro_types::Sense;
using tessaro_types::Vtype;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// An empty cache for the analyses that are run directly, without a step or a manager: none of them
// needs an earlier result.
const AnalysisManager kNoResults;

// x, y, z of one type in a model of their own.
struct Xyz {
  explicit Xyz(Vtype vtype = Vtype::Binary) : x(model.add_var("x", vtype, std::nullopt)),
                                              y(model.add_var("y", vtype, std::nullopt)),
                                              z(model.add_var("z", vtype, std::nullopt)) {}
  // Has to stay declared before the variables: members are initialised in declaration order, and
  // x, y and z are made by calling `add_var` on this model. They get the ids 0, 1 and 2 in that
  // order, which some tests below write out.
  Model model{"m", Sense::Minimize};
  VarRef x, y, z;
};

// The step of `analysis` run on `model` into `cache`, as the manager runs it.
template <class A>
void run_step(A analysis, const Model& model, AnalysisManager& cache) {
  const tessaro_transpiler::PipelineStep step = into_step(std::move(analysis));
  // The context is built on a copy taken before the run, so what the step writes to `cache` does
  // not go into the manager the context was given.
  const AnalysisManager before = cache;
  std::get<1>(step.handle())->run(model, PassContext(before), cache);
}

TEST(MaxBiasAnalysis, LargestAbsoluteCoefficientOfTheObjective) {
  struct Case {
    const char* what;
    double expected;
  };
  const auto max_bias = [](const Model& model) { return MaxBiasAnalysis().run(model, PassContext(kNoResults)); };
  {
    Xyz m;
    m.model.set_objective(3.0 - 5.0 * m.x + 2.0 * (m.x * m.y));
    EXPECT_EQ(max_bias(m.model), 5.0);
    m.model.set_objective(-9.0 * (m.x * m.y * m.z) + m.x);
    EXPECT_EQ(max_bias(m.model), 9.0);
    // A constant is not a coefficient: 4 alone gives 0, as an objective without terms does.
    m.model.set_objective(Expression::from_number(4.0));
    EXPECT_EQ(max_bias(m.model), 0.0);
    // Needed beside the comparison above, because -0.0 == 0.0 holds and would hide a negative
    // zero.
    EXPECT_FALSE(std::signbit(max_bias(m.model)));
    m.model.set_objective(Expression(m.model.environment()));
    EXPECT_EQ(max_bias(m.model), 0.0);
  }
  // NaN loses wherever it stands: before the larger coefficient, after it, and in every store.
  for (const int nan_at : {0, 1, 2, 3}) {
    Xyz m;
    Expression objective(m.model.environment());
    objective.add_linear(m.x.id(), nan_at == 0 ? kNaN : 2.0);
    objective.add_linear(m.y.id(), nan_at == 1 ? kNaN : -1.0);
    if (nan_at == 2) objective.add_quadratic(m.x.id(), m.y.id(), kNaN);
    if (nan_at == 3) objective.add_higher_order(std::vector<tessaro_core::VarId>{0, 1, 2}, kNaN);
    m.model.set_objective(std::move(objective));
    // With the NaN on x only y's -1 is left, so the result is 1; in the other three rounds x keeps
    // its 2, which wins.
    EXPECT_EQ(max_bias(m.model), nan_at == 0 ? 1.0 : 2.0) << nan_at;
  }
  // The constraints are not read.
  Xyz m;
  // The objective's largest coefficient is 1, so the 100 in the constraint would show at once if
  // it were read.
  m.model.set_objective(1.0 * m.x - 0.5 * m.y);
  m.model.constraints().add_constraint(Constraint(100.0 * m.x, 1.0, Comparator::Le, "big"));
  EXPECT_EQ(max_bias(m.model), 1.0);
}

TEST(MinValueForConstraintAnalysis, SumOfTheNegativeCoefficients) {
  Xyz m(Vtype::Integer);
  const VarRef b = m.model.add_var("b", Vtype::Integer,
                                   tessaro_types::LazyBounds{Bound(-5.0), Bound(5.0)});
  auto& constraints = m.model.constraints();
  // Only -2 and -4 are negative, one in a quadratic and one in a cubic term, which gives -6. The
  // right-hand side of 1 does not enter.
  constraints.add_constraint(
      Constraint(m.x - 2.0 * m.y + 3.0 * (m.x * m.y) - 4.0 * (m.x * m.y * m.z), 1.0, Comparator::Le, "mixed"));
  constraints.add_constraint(Constraint(m.x + m.y, 1.0, Comparator::Le, "positive"));
  // The NaN on y is left out of the sum instead of spoiling it, so -2 from z remains.
  Expression with_nan = m.x - 2.0 * m.z;
  with_nan.add_linear(m.y.id(), kNaN);
  constraints.add_constraint(Constraint(std::move(with_nan), 0.0, Comparator::Ge, "skips-nan"));
  // The value comes from the coefficients alone, not from b's bounds of -5 and 5: 3b gives zero
  // and -3b gives -3.
  constraints.add_constraint(Constraint(3.0 * b, 0.0, Comparator::Eq, "bounded"));
  constraints.add_constraint(Constraint(-3.0 * b, 0.0, Comparator::Eq, "bounded-negative"));
  // Added without a name, so the key returned here is the only way to find its value below.
  const std::string automatic = constraints.add_constraint(Constraint(m.x - m.y, 0.0, Comparator::Le));

  const MinConstraintValues values = MinValueForConstraintAnalysis().run(m.model, PassContext(kNoResults));
  // Equal sizes together with every key being present mean exactly one value per constraint and no
  // extra entries.
  ASSERT_EQ(values.size(), constraints.size());
  for (const auto& [key, constraint] : constraints) EXPECT_TRUE(values.contains(key)) << key;
  EXPECT_EQ(values.at("mixed"), -6.0);
  EXPECT_EQ(values.at("positive"), 0.0);
  // A sum without negative coefficients is negative zero, which the equality above cannot tell
  // from 0.0.
  EXPECT_TRUE(std::signbit(values.at("positive")));
  EXPECT_EQ(values.at("skips-nan"), -2.0);
  EXPECT_TRUE(std::signbit(values.at("bounded")));
  EXPECT_EQ(values.at("bounded-negative"), -3.0);
  EXPECT_EQ(values.at(automatic), -1.0);

  EXPECT_TRUE(MinValueForConstraintAnalysis().run(Model(), PassContext(kNoResults)).empty());
}

TEST(SpecsAnalysis, TheModelsSpecs) {
  Xyz m;
  m.model.set_objective(m.x * m.y);
  const tessaro_types::Specs specs = SpecsAnalysis().run(m.model, PassContext(kNoResults));
  EXPECT_EQ(specs, m.model.specs());
  // The model has no constraints, so their degree is 0, while x * y makes the overall degree 2.
  EXPECT_EQ(specs.max_constraint_degree, 0u);
  EXPECT_EQ(specs.max_degree, 2u);
}

TEST(CheckModelSpecsAnalysis, PassesOrFailsWithoutStoring) {
  Xyz spins(Vtype::Spin);
  spins.model.set_objective(spins.x * spins.y * spins.z);
  Xyz binaries;
  binaries.model.set_objective(binaries.x + binaries.y);

  // Each requirement sets a single field, so a failure can be traced to it. The default `Specs`
  // demands nothing and passes both models.
  tessaro_types::Specs binary_only;
  binary_only.vtype = tessaro_types::VtypeSet{Vtype::Binary};
  tessaro_types::Specs quadratic;
  quadratic.max_degree = 2;
  const std::string failed = "error in Analysis pass 'check-specs': model specs do not match the requirements.";
  struct Case {
    tessaro_types::Specs required;
    const Model* model;
    bool passes;
  };
  // The spin model has a cubic objective: it fails `binary_only` by its variable type and
  // `quadratic` by its degree of 3. The binary model is linear and meets all three requirements.
  for (const Case& c : {Case{{}, &spins.model, true}, Case{{}, &binaries.model, true},
                        Case{binary_only, &spins.model, false}, Case{binary_only, &binaries.model, true},
                        Case{quadratic, &spins.model, false}, Case{quadratic, &binaries.model, true}}) {
    AnalysisManager cache;
    // A float put under the step's own key beforehand shows whether the step wrote there: it is
    // gone after a pass and still 1.0 after a failure.
    cache.insert("tessaro::check-specs", 1.0);
    const std::string error = error_of([&] { run_step(CheckModelSpecsAnalysis(c.required), *c.model, cache); });
    if (c.passes) {
      EXPECT_EQ(error, "");
      // The empty value replaced the float: a fetch of any other type misses.
      cache.fetch<SpecsCheckPassed>("tessaro::check-specs");
      EXPECT_NE(error_of([&] { cache.fetch<double>("tessaro::check-specs"); }), "");
    } else {
      EXPECT_EQ(error, failed);
      EXPECT_EQ(cache.fetch<double>("tessaro::check-specs"), 1.0);
    }
  }
}

TEST(BuiltinAnalyses, RemovedVariableStillInUse) {
  Xyz m;
  m.model.set_objective(m.x + m.z);
  // Removes the variable while the objective still uses it. z was added third, hence the id 2 in
  // both messages.
  m.model.environment().remove(m.z);
  EXPECT_EQ(error_of([&] { SpecsAnalysis().run(m.model, PassContext(kNoResults)); }), "variable does not exist: 2");
  // Empty requirements, which any of the models above meets, still end in the error, so the model
  // is looked at even when nothing is demanded of it.
  EXPECT_EQ(error_of([&] { CheckModelSpecsAnalysis({}).run(m.model, PassContext(kNoResults)); }),
            "variable does not exist: 2");
}

TEST(BuiltinAnalyses, StepsStoreUnderTheirKeysAndTheLastRunHolds) {
  Xyz m;
  m.model.set_objective(2.0 * m.x);
  m.model.constraints().add_constraint(Constraint(m.x - m.y, 0.0, Comparator::Le, "c"));
  const auto doubling = test_passes::step<test_passes::TestTransform>(
      test_passes::Identity{.name = "double"},
      [](Model& model, const PassContext&) { model.objective().scale(2.0); });
  // The first max-bias run sees 2x and the second, after the doubling, 4x. Both store under the
  // same key, so the cache ends with 4, while the record keeps an entry for each run. The specs
  // and the constraint values were stored before the doubling and can still be fetched after it.
  const tessaro_transpiler::TransformationOutput out = tessaro_transpiler::PassManager::from_steps(
                                                           {into_step(MaxBiasAnalysis()), into_step(SpecsAnalysis()),
                                                            into_step(MinValueForConstraintAnalysis()), doubling,
                                                            into_step(MaxBiasAnalysis())})
                                                           .run(std::move(m.model));
  EXPECT_EQ(out.cache.fetch<double>("tessaro::max-bias"), 4.0);
  EXPECT_EQ(out.cache.fetch<tessaro_types::Specs>("tessaro::specs").max_degree, 1u);
  EXPECT_EQ(out.cache.fetch<MinConstraintValues>("tessaro::min-value-for-constraint").at("c"), -1.0);
  EXPECT_EQ(test_passes::outline(out.record), "A(max-bias) A(specs) A(min-value-for-constraint) T(double) A(max-bias)");
}

}  // namespace

// The reduce-inverted-binary pass: each ~x becomes 1 - x and leaves the environment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "error_of.hpp"
#include "pass_support.hpp"
#include "transform/register.hpp"
#include "transform/transformation/reduce_inverted_bin/pass.hpp"
#include "transpiler/manager.hpp"

namespace {

using namespace tessaro_transform::transformation::reduce_inverted_bin;
using tessaro_core::Comparator;
using tessaro_core::Constraint;
using tessaro_core::Expression;
using tessaro_core::Model;
using tessaro_core::VarRef;
using tessaro_core::solution::Solution;
using tessaro_transform::into_step;
using tessaro_types::Vtype;

using pass_support::kContext;
using pass_support::with_rows;

// Binaries x, y with ~x; objective 2 ~x + y, constraint ~x + x == 1.
struct Inverted {
  // Members are initialised in the order they are declared, so the model must come first and ~x is
  // made after x and y. The tests rely on this order for the ids: y has id 1, and samples list x,
  // y, ~x.
  Model model;
  VarRef x = model.add_var("x", Vtype::Binary, std::nullopt);
  VarRef y = model.add_var("y", Vtype::Binary, std::nullopt);
  VarRef nx = ~x;
  Inverted() {
    model.set_objective(2.0 * nx + y);
    model.constraints().add_constraint(Constraint(nx + x, 1.0, Comparator::Eq, "one"));
  }
};

TEST(ReduceInvertedBinary, ReplacesEachInvertedBinary) {
  Inverted m;
  ReduceInvertedBinaryPass().forward(m.model, kContext);
  const Expression& o = m.model.objective();
  // 2 ~x + y becomes 2 (1 - x) + y = 2 - 2x + y, which gives the offset 2 and the coefficients -2
  // and 1.
  EXPECT_EQ(o.offset(), 2.0);
  EXPECT_EQ(o.linear(m.x.id()), -2.0);
  EXPECT_EQ(o.linear(m.y.id()), 1.0);
  EXPECT_FALSE(m.model.environment().contains("~x"));
  // 1 - x + x is 1 at both values of x.
  const Expression& lhs = m.model.constraints().get("one").lhs();
  for (const double value : {0.0, 1.0}) {
    EXPECT_EQ(lhs.evaluate_sample_quick(std::vector<double>{value, 0.0, 0.0}), 1.0);
  }
}

TEST(ReduceInvertedBinary, AProductWithThePartnerIsZero) {
  Model model;
  const VarRef x = model.add_var("x", Vtype::Binary, std::nullopt);
  const VarRef nx = ~x;
  // Stored as it is (no product rule on the way): 3 x ~x.
  Expression e(model.environment());
  // Replacing ~x gives 3x (1 - x) = 3x - 3x², and this is 0 because x² equals x for a binary.
  e.add_quadratic(x.id(), nx.id(), 3.0);
  model.set_objective(std::move(e));
  ReduceInvertedBinaryPass().forward(model, kContext, true);
  EXPECT_TRUE(model.environment().contains("~x"));  // the keep option
  for (const double value : {0.0, 1.0}) {
    EXPECT_EQ(model.objective().evaluate_sample_quick(std::vector<double>{value, 0.0}), 0.0);
  }
}

TEST(ReduceInvertedBinary, FailuresChangeNothing) {
  // Both models also contain ~x, which could be replaced without trouble. A pass that changed the
  // model before finding the bad ~y would leave traces, and the comparisons below would show them.
  // In the first model the partner y is gone from the environment; in the second y is there but
  // the link to it is cut.
  Inverted removed;
  const VarRef ny = ~removed.y;
  removed.model.set_objective(removed.model.objective() + 4.0 * ny);
  removed.model.environment().remove(removed.y);
  Inverted unlinked;
  const VarRef ny2 = ~unlinked.y;
  unlinked.model.set_objective(unlinked.model.objective() + 4.0 * ny2);
  unlinked.model.environment().write()->unlink_partner(ny2.id());
  for (auto [m, text] : {std::pair{&removed, "variable does not exist: 1"},
                         std::pair{&unlinked, "error in Transformation pass 'reduce-inverted-binary': inverted-binary "
                                              "variable '~y' has no partner"}}) {
    const Model before = m->model;
    // Taken as a plain number before the pass, so the check holds whatever the copied model shares
    // with the original.
    const std::size_t count = m->model.environment().num_variables();
    EXPECT_EQ(error_of([&] { ReduceInvertedBinaryPass().forward(m->model, kContext); }), text);
    EXPECT_TRUE(m->model == before);
    EXPECT_EQ(m->model.environment().num_variables(), count);
  }
}

TEST(ReduceInvertedBinary, StepInARun) {
  tessaro_transform::register_backward();
  Inverted m;
  const auto step = into_step(ReduceInvertedBinaryPass());
  EXPECT_EQ(step.display(), "\u2699\uFE0F reduce-inverted-binary");
  // The run gets a deep clone, so the fixture's model stays out of its reach.
  const auto out = tessaro_transpiler::PassManager().add_step(step).run(m.model.deep_clone());
  const auto& entry = std::get<tessaro_transpiler::PassEntry::Transform>(out.record.entries.at(0).value);
  EXPECT_EQ(entry.pass_id, "tessaro::reduce-inverted-binary");
  EXPECT_EQ(entry.artifact.type_tag, "tessaro::reduce-inverted-binary");
  // Nothing needs to be stored for the way back, as the solution is returned without change.
  EXPECT_TRUE(entry.artifact.data.empty());
  // Any data under the right tag: the solution comes back as it was; another tag is a mismatch.
  tessaro_transpiler::TransformationRecord record = out.record;
  // A reference into the copied record, so the edits to data and tag below are what
  // record.backward sees, while out.record keeps the original.
  auto& artifact = std::get<tessaro_transpiler::PassEntry::Transform>(record.entries[0].value).artifact;
  artifact.data = {1, 2, 3};
  Solution solution = with_rows(2);
  solution.add_binary("x", std::vector<double>{0, 1});
  EXPECT_EQ(record.backward(solution), solution);
  // One trailing space is enough for a mismatch: the tag is compared exactly, and it is checked
  // even though the data is not used.
  artifact.type_tag = "tessaro::reduce-inverted-binary ";
  EXPECT_EQ(error_of([&] { record.backward(solution); }),
            "compilation error: artifact type mismatch: expected 'tessaro::reduce-inverted-binary', found "
            "'tessaro::reduce-inverted-binary '");
}

}  // namespace

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "util/parallel.hpp"
#include "core/solution/dense_sample.hpp"
#include "core/solution/evaluation_plan.hpp"
#include "error_of.hpp"
#include "evaluated_rows.hpp"
#include "scoped_env.hpp"

namespace {

using namespace tessaro_core;
using namespace tessaro_util;
using namespace tessaro_core::solution;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The one NaN of evaluation: the positive quiet NaN without payload.
constexpr std::uint64_t kOneNan = 0x7ff8000000000000;

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Eight variables of every kind, the inverted partner of a0, a removed variable (a hole in the
// ids), and an inverted binary whose partner is gone; one Real column per living non-inverted
// variable, its values drawn from a pool of awkward numbers.
struct Fixture {
  ArcEnv env;
  std::vector<VarId> ids;  // every id the expressions may use, the hole and the orphan included
  Solution solution;

  explicit Fixture(std::size_t rows, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    const Vtype kinds[] = {Vtype::Binary, Vtype::Spin, Vtype::Integer, Vtype::Real};
    std::vector<VarRef> plain;
    for (int i = 0; i < 8; ++i) plain.push_back(env.insert("a" + std::to_string(i), kinds[i % 4], std::nullopt));
    const VarRef inverted = env.insert_inverted(plain[0]);
    const VarRef gone = env.insert("gone", Vtype::Real, std::nullopt);
    const VarRef orphan_partner = env.insert("b", Vtype::Binary, std::nullopt);
    const VarRef orphan = env.insert_inverted(orphan_partner);
    env.remove(gone);
    env.remove(orphan_partner);
    for (const VarRef& v : plain) ids.push_back(v.id());
    ids.push_back(inverted.id());
    ids.push_back(gone.id());
    ids.push_back(orphan.id());

    const double awkward[] = {0.0, 1.0, -1.0, -0.0, kInf, -kInf, kNan, -kNan, 1e308, 5e-324};
    std::uniform_real_distribution<double> plain_value(-3.0, 3.0);
    solution.set_counts(std::vector<std::uint64_t>(rows, 1));
    for (const VarRef& v : plain) {
      std::vector<double> values(rows);
      for (double& value : values) {
        value = rng() % 20 == 0 ? awkward[rng() % std::size(awkward)] : plain_value(rng);
      }
      solution.add_real(v.name(), values);
    }
  }

  // Every store, the awkward biases (zero, inf, NaN) and repeated ids included, offset -0.0.
  Expression expression(std::uint64_t seed) const {
    std::mt19937_64 rng(seed);
    const double awkward[] = {0.0, -0.0, kInf, -kInf, kNan, -kNan, 1e300};
    std::uniform_real_distribution<double> plain_bias(-2.0, 2.0);
    // The orphan's NaN would swamp every sum: it stands in one term only.
    const auto pick = [&] { return ids[rng() % (ids.size() - 1)]; };
    const auto bias = [&] { return rng() % 25 == 0 ? awkward[rng() % std::size(awkward)] : plain_bias(rng); };
    Expression e(env);
    e.set_offset(-0.0);
    for (int t = 0; t < 12; ++t) e.add_linear(pick(), bias());
    e.add_linear(ids[0], 1.0);
    e.add_linear(ids[0], -1.0);  // a stored zero: 0 times inf is NaN
    for (int t = 0; t < 40; ++t) {
      const double b = bias();
      if (b != 0.0) e.add_quadratic(pick(), pick(), b);
    }
    for (int t = 0; t < 10; ++t) {
      std::vector<VarId> key(3 + rng() % 3);
      for (VarId& id : key) id = pick();
      e.add_higher_order(key, bias());
    }
    if (seed % 2 == 0) e.add_linear(ids.back(), 1.0);
    e.settle();
    return e;
  }

  // The row-by-row evaluation the plan must match; its NaNs are all the one NaN.
  std::vector<double> one_by_one(const Expression& e, std::size_t start, std::size_t end) const {
    std::vector<double> values;
    std::vector<double> sample;
    for (std::size_t row = start; row < end; ++row) {
      dense_sample_from_view(*env.read(), SampleView(solution, row), sample);
      values.push_back(e.evaluate_sample_quick(sample));
      if (std::isnan(values.back())) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(values.back()), kOneNan) << "row " << row;
      }
    }
    return values;
  }
};

// The roads of evaluation, each taken by name: as the rows decide, and each of the two alone.
const std::pair<EvaluationPlan::Road, std::string> kRoads[] = {{EvaluationPlan::Road::ByRows, "by rows"},
                                                               {EvaluationPlan::Road::Stored, "stored"},
                                                               {EvaluationPlan::Road::Compiled, "compiled"}};

// The kernels as a plan picks them by the rows, and each kernel alone.
std::vector<std::pair<std::string, std::span<const BlockKernel>>> kernel_choices() {
  std::vector<std::pair<std::string, std::span<const BlockKernel>>> choices{{"as picked", block_kernels()}};
  for (const BlockKernel& kernel : block_kernels()) {
    choices.emplace_back(std::string(kernel.isa) + " of " + std::to_string(kernel.block),
                         std::span<const BlockKernel>(&kernel, 1));
  }
  return choices;
}

TEST(EvaluationPlan, EveryKernelGivesTheBitsOfTheRowByRowEvaluation) {
  // Each kernel alone (every block of it, the last one padded), and all of them as a plan picks
  // them by the rows: rows within one block read the expression's stores (every variable's values,
  // or, for the small expression, only those it uses), more rows its compiled lists; and each
  // road taken whatever the rows.
  const auto choices = kernel_choices();
  for (const std::size_t rows : {1u, 3u, 8u, 16u, 17u, 63u, 64u, 65u, 200u}) {
    const Fixture f(rows, rows);
    Expression small(f.env);
    small.set_offset(0.5);
    small.add_linear(f.ids[8], -2.0);              // the inverted binary
    small.add_quadratic(f.ids[3], f.ids[9], 1.5);  // the hole
    small.add_quadratic(f.ids[3], f.ids[6], 0.25);
    for (const Expression& e : {f.expression(rows * 7), small})
    for (const std::size_t start : {std::size_t{0}, rows / 3}) {
      const std::vector<double> expected = f.one_by_one(e, start, rows);
      for (const auto& [name, kernels] : choices)
      for (const auto& [road, road_name] : kRoads) {
        // The stored road takes one block of the widest kernel at most.
        if (road == EvaluationPlan::Road::Stored && rows - start > kernels.front().block) continue;
        SCOPED_TRACE(name + ", " + road_name + ", rows " + std::to_string(start) + ".." + std::to_string(rows) +
                     ", " + std::to_string(e.linear_store().size()) + " linear terms");
        std::vector<double> values(rows - start, 42.0);
        {
          EvaluationPlan plan(*f.env.read(), f.solution, start, rows, kernels, road);
          plan.add_values(e, values.data());
          plan.run();
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
          EXPECT_TRUE(same_bits(values[i], expected[i])) << "row " << start + i << ": " << values[i] << " vs " << expected[i];
        }
      }
    }
  }
}

TEST(EvaluationPlan, SumsOfNegativeZerosStayNegativeZero) {
  // -0.0 + -0.0 is -0.0 and nothing else is: a sum that starts from +0.0 rather than from the
  // offset itself turns the value into +0.0. Every term here is -0.0: a zero value times a
  // negative bias, alone, in a quadratic term and in a product.
  ArcEnv env;
  const VarId a = env.insert("a", Vtype::Real, std::nullopt).id();
  const VarId b = env.insert("b", Vtype::Real, std::nullopt).id();
  const VarId c = env.insert("c", Vtype::Real, std::nullopt).id();
  Expression e(env);
  e.set_offset(-0.0);
  e.add_linear(a, -2.0);
  e.add_quadratic(a, b, -1.0);
  const VarId key[] = {a, b, c};
  e.add_higher_order(key, -1.0);
  e.settle();
  EXPECT_TRUE(same_bits(e.evaluate_sample_quick(std::vector<double>{0.0, 1.5, 3.0}), -0.0));  // row by row
  for (const std::size_t rows : {1u, 5u, 70u}) {
    Solution solution;
    solution.set_counts(std::vector<std::uint64_t>(rows, 1));
    solution.add_real("a", std::vector<double>(rows, 0.0));
    solution.add_real("b", std::vector<double>(rows, 1.5));
    solution.add_real("c", std::vector<double>(rows, 3.0));
    for (const auto& [name, kernels] : kernel_choices())
    for (const auto& [road, road_name] : kRoads) {
      if (road == EvaluationPlan::Road::Stored && rows > kernels.front().block) continue;
      std::vector<double> values(rows, 42.0);
      EvaluationPlan plan(*env.read(), solution, 0, rows, kernels, road);
      plan.add_values(e, values.data());
      plan.run();
      for (std::size_t i = 0; i < rows; ++i) {
        EXPECT_TRUE(same_bits(values[i], -0.0)) << name << ", " << road_name << ", " << rows << " rows, row " << i
                                                << ": " << values[i];
      }
    }
  }
}

TEST(EvaluationPlan, ManyOutputsEachGetTheirExpressions) {
  // Values and constraints in turns, many of them, added with room reserved up front and without
  // (the outputs grow while the expressions are taken): each output gets its own expression's
  // values or comparisons, on both roads.
  const Comparator comparators[] = {Comparator::Le, Comparator::Ge, Comparator::Eq};
  for (const std::size_t rows : {3u, 70u}) {
    const Fixture f(rows, 5);
    std::vector<Expression> expressions;
    std::vector<std::vector<double>> expected;
    for (std::uint64_t k = 0; k < 150; ++k) {
      Expression e(f.env);
      e.set_offset(static_cast<double>(k % 3) - 1.0);
      e.add_linear(f.ids[k % 8], 1.0 + static_cast<double>(k % 5));
      e.add_quadratic(f.ids[(k + 1) % 8], f.ids[(k + 3) % 8], 0.5);
      e.settle();
      expected.push_back(f.one_by_one(e, 0, rows));
      expressions.push_back(std::move(e));
    }
    for (const auto& [road, road_name] : kRoads)
    for (const bool reserved : {false, true}) {
      if (road == EvaluationPlan::Road::Stored && rows > block_kernels().front().block) continue;
      SCOPED_TRACE(road_name + (reserved ? ", reserved" : ", growing") + ", " + std::to_string(rows) + " rows");
      std::vector<std::vector<double>> values(expressions.size(), std::vector<double>(rows, 42.0));
      std::vector<std::vector<std::uint8_t>> flags(expressions.size(), std::vector<std::uint8_t>(rows, 7));
      std::vector<Constraint> constraints;
      for (std::size_t k = 0; k < expressions.size(); ++k) {
        constraints.emplace_back(expressions[k], 0.5, comparators[k % 3]);
      }
      EvaluationPlan plan(*f.env.read(), f.solution, 0, rows, block_kernels(), road);
      if (reserved) plan.reserve(expressions.size());
      for (std::size_t k = 0; k < expressions.size(); ++k) {
        if (k % 2 == 0) {
          plan.add_values(expressions[k], values[k].data());
        } else {
          plan.add_constraint(constraints[k], flags[k].data());
        }
      }
      plan.run();
      for (std::size_t k = 0; k < expressions.size(); ++k)
      for (std::size_t i = 0; i < rows; ++i) {
        const double value = expected[k][i];
        if (k % 2 == 0) {
          ASSERT_TRUE(same_bits(values[k][i], value)) << "output " << k << ", row " << i;
        } else {
          const bool holds = comparators[k % 3] == Comparator::Le   ? value <= 0.5
                             : comparators[k % 3] == Comparator::Ge ? value >= 0.5
                                                                    : value == 0.5;
          ASSERT_EQ(flags[k][i], holds ? 1 : 0) << "output " << k << ", row " << i;
        }
      }
    }
  }
}

TEST(EvaluationPlan, TheNarrowestBlockThatHoldsTheRows) {
  const BlockKernel table[] = {{"wide", 8, 64, nullptr, nullptr}, {"wide", 8, 8, nullptr, nullptr},
                               {"narrow", 4, 8, nullptr, nullptr}, {"narrow", 4, 4, nullptr, nullptr},
                               {"scalar", 1, 1, nullptr, nullptr}};
  const std::pair<std::size_t, std::size_t> cases[] = {
      // rows, the place in the table of the kernel for them
      {1, 4}, {2, 3}, {3, 3}, {4, 3}, {5, 1}, {8, 1}, {9, 0}, {64, 0}, {65, 0}, {1000, 0}};
  for (const auto& [rows, place] : cases) {
    EXPECT_EQ(&kernel_for(table, rows), &table[place]) << rows << " rows";
  }
  EXPECT_EQ(&kernel_for(std::span<const BlockKernel>(table).subspan(2), 9), &table[2]) << "no block holds them";
  EXPECT_EQ(block_kernels().back().block, 1u);
}

TEST(EvaluationPlan, ThreadsChangeNoBit) {
  // Enough rows and terms for several threads.
  const Fixture f(4000, 11);
  Expression e = f.expression(5);
  for (int t = 0; t < 400; ++t) e.add_quadratic(f.ids[t % 8], f.ids[(t * 5 + 1) % 8], 0.5 + t);
  const std::vector<double> expected = f.one_by_one(e, 0, 4000);
  for (const char* threads : {"1", "2", "8"}) {
    const ScopedEnv set("TESSARO_NUM_THREADS", threads);
    const std::vector<double> values = evaluated_rows(e, f.solution, 0, 4000);
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_TRUE(same_bits(values[i], expected[i])) << threads << " " << i;
  }
}

TEST(EvaluationPlan, ErrorsOfTheRowByRowEvaluationInItsOrder) {
  const Fixture f(3, 1);
  Expression beyond(f.env);
  beyond.add_linear(f.ids[1], 1.0);
  beyond.add_quadratic(f.ids[2], 99, 1.0);  // an id past the environment's next id
  beyond.add_linear(f.ids[3], 1.0);
  const std::string length = std::to_string(f.env.read()->next_id());
  EXPECT_EQ(error_of([&] { evaluated_rows(beyond, f.solution, 0, 3); }), "index out of bounds: 99, sample length is " + length);
  EXPECT_EQ(error_of([&] { evaluated_rows(beyond, f.solution, 1, 1); }), "");  // no rows, no checks
  // On every road, whatever the rows, also where the id past the sample is the last of a row of
  // several columns, the first of them within it, among more terms than the sample has variables
  // (so that the stored road reads every variable rather than marking those used).
  Expression last_of_a_row(f.env);
  for (std::size_t a = 0; a < 8; ++a) {
    for (std::size_t b = a + 1; b < 8; ++b) last_of_a_row.add_quadratic(f.ids[a], f.ids[b], 1.0);
  }
  last_of_a_row.add_quadratic(f.ids[2], 99, 1.0);
  for (const Expression* e : {&beyond, &last_of_a_row})
  for (const auto& [road, road_name] : kRoads)
  for (const std::size_t rows : {1u, 3u}) {
    if (road == EvaluationPlan::Road::Stored && rows > block_kernels().front().block) continue;
    std::vector<double> values(rows);
    EXPECT_EQ(error_of([&] {
                EvaluationPlan plan(*f.env.read(), f.solution, 0, rows, block_kernels(), road);
                plan.add_values(*e, values.data());
                plan.run();
              }),
              "index out of bounds: 99, sample length is " + length)
        << road_name << ", " << rows << " rows";
  }

  // Rows past the columns' end: the first such row, after the rows before it were evaluated.
  const Expression fine = f.expression(3);
  EXPECT_EQ(error_of([&] { evaluated_rows(fine, f.solution, 1, 5); }), "index out of bounds: 3, is 3");
  EXPECT_EQ(error_of([&] { evaluated_rows(fine, f.solution, 3, 5); }), "index out of bounds: 3, is 3");
  // A missing column is met at the first row, before the expression's own ids.
  Solution short_of_a2 = f.solution;
  short_of_a2.remove_col("a2");
  EXPECT_EQ(error_of([&] { evaluated_rows(beyond, short_of_a2, 0, 3); }), "variable does not exist: a2");
}

TEST(Parallel, ThreadCountAndTasks) {
  const std::size_t cpus = [] {
    const ScopedEnv unset("TESSARO_NUM_THREADS", "");
    return thread_count();
  }();
  EXPECT_GE(cpus, 1u);
  const std::pair<const char*, std::size_t> cases[] = {{"3", 3}, {"1", 1}, {"0", cpus}, {"-2", cpus},
                                                       {"two", cpus}, {"4x", cpus}, {"", cpus}};
  for (const auto& [text, expected] : cases) {
    const ScopedEnv set("TESSARO_NUM_THREADS", text);
    EXPECT_EQ(thread_count(), expected) << "'" << text << "'";
  }
  {
    const ScopedEnv set("TESSARO_NUM_THREADS", "8");
    EXPECT_EQ(workers_for(100, 1000.0), 1u);  // small work stays on the caller
    EXPECT_EQ(workers_for(3, 1e12), 3u);      // no more workers than tasks
    EXPECT_EQ(workers_for(100, 1e12), 8u);
  }
  for (const std::size_t workers : {1u, 2u, 8u}) {
    std::vector<std::atomic<int>> runs(1000);
    std::vector<std::atomic<int>> by_worker(workers);
    run_tasks(runs.size(), workers, [&](std::size_t task, std::size_t worker) {
      runs[task]++;
      by_worker[worker]++;
    });
    for (std::size_t t = 0; t < runs.size(); ++t) ASSERT_EQ(runs[t].load(), 1) << t;
    int total = 0;
    for (auto& count : by_worker) total += count.load();
    EXPECT_EQ(total, 1000);
  }
}

}  // namespace

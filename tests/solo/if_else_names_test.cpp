// Default names of if-else passes come from one process-wide counter, so this test has a process
// of its own: no other test may make an unnamed pass before it.
#include <gtest/gtest.h>

#include <memory>

#include "transform/control_flow/ifelse/pass.hpp"

namespace {

using tessaro_transform::control_flow::ifelse::ConditionPredicate;
using tessaro_transform::control_flow::ifelse::IfElsePass;

struct Never final : ConditionPredicate {
  bool eval(const tessaro_core::Model&, const tessaro_transpiler::PassContext&) const override { return false; }
};

TEST(IfElseNames, UnnamedPassesCountFromZeroAndNamedOnesTakeNoNumber) {
  const auto condition = std::make_shared<const Never>();
  EXPECT_EQ(IfElsePass(condition, {}, {}).name(), "if-else-0");
  EXPECT_EQ(IfElsePass(condition, {}, {}, "if-else-7").name(), "if-else-7");
  EXPECT_EQ(IfElsePass(condition, {}, {}, "").name(), "");
  EXPECT_EQ(IfElsePass(condition, {}, {}).name(), "if-else-1");
}

}  // namespace

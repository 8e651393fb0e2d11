// The analysis cache and the pass framework's error texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "error_of.hpp"
#include "transpiler/analysis.hpp"
#include "transpiler/error.hpp"

namespace {

using namespace tessaro_transpiler;

TEST(AnalysisCache, FetchesByKeyAndType) {
  AnalysisManager cache;
  cache.insert("f", 1.5);
  cache.insert("s", std::string("text"));
  EXPECT_EQ(cache.fetch<double>("f"), 1.5);
  // A PassContext built over the cache finds the entries that were inserted into the cache itself.
  EXPECT_EQ(PassContext(cache).fetch<std::string>("s"), "text");
  // Absent, another type, and a type the value converts to are all a missing analysis.
  EXPECT_EQ(error_of([&] { cache.fetch<double>("g"); }), "compilation error: missing analysis pass 'g'");
  EXPECT_EQ(error_of([&] { cache.fetch<std::string>("f"); }), "compilation error: missing analysis pass 'f'");
  EXPECT_EQ(error_of([&] { cache.fetch<float>("f"); }), "compilation error: missing analysis pass 'f'");
  // The empty string is an ordinary key: it is looked up like any other and shows as '' in the
  // message.
  EXPECT_EQ(error_of([&] { AnalysisManager().fetch<int>(""); }), "compilation error: missing analysis pass ''");
}

TEST(AnalysisCache, InsertReplacesAndReleasesTheOldValue) {
  AnalysisManager cache;
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  // Moving the pointer in leaves the cache as the only owner of the int, so `watch` expires as
  // soon as the cache lets the value go. Had `held` been copied in, it would keep the int alive
  // and the check below would fail.
  cache.insert("k", std::move(held));
  cache.insert("k", 2);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(cache.fetch<int>("k"), 2);
  EXPECT_EQ(cache.size(), 1u);
}

TEST(AnalysisCache, CopiesShareValuesAndKeepTheirOwnKeys) {
  AnalysisManager cache;
  cache.insert("a", std::vector<int>{1, 2, 3});
  cache.insert("b", 2);
  AnalysisManager copy = cache;
  // Equal addresses, not just equal contents, show that copying the cache did not copy the vector.
  EXPECT_EQ(&copy.fetch<std::vector<int>>("a"), &cache.fetch<std::vector<int>>("a"));
  // No entry has the key "absent": invalidating it along with "a" raises no error and leaves "b"
  // in place.
  const std::vector<std::string> gone{"a", "absent"};
  copy.invalidate_many(gone);
  EXPECT_FALSE(copy.contains("a"));
  EXPECT_TRUE(copy.contains("b"));
  EXPECT_TRUE(cache.contains("a"));
}

TEST(AnalysisCache, TryFetchAndVisitReadTheKindAsked) {
  AnalysisManager cache;
  cache.insert("a", 1);
  cache.insert("b", 2.5);
  cache.insert("c", 3);
  EXPECT_EQ(*cache.try_fetch<int>("a"), 1);
  EXPECT_EQ(cache.try_fetch<int>("b"), nullptr);
  EXPECT_EQ(cache.try_fetch<int>("absent"), nullptr);
  AnalysisManager copy = cache;
  int sum = 0;
  long holders = 0;
  // The visit passes over the double 2.5 and sees 1 and 3, so the sum is 4. The callback returns 0
  // each time, and so does the whole visit.
  EXPECT_EQ(copy.visit_values<int>([&](int value, long count) {
    sum += value;
    holders += count;
    return 0;
  }),
            0);
  EXPECT_EQ(sum, 4);
  EXPECT_EQ(holders, 4);  // each int held by the cache and its copy
  // Both ints are nonzero, so this check holds whichever of them is visited first and fixes no
  // visiting order.
  EXPECT_EQ(cache.visit_values<int>([](int value, long) { return value; }) != 0, true);
}

TEST(TransformationErrors, TextsAndConversion) {
  using E = TransformationError;
  const std::pair<E, std::string> cases[] = {
      {E::missing_analysis("k"), "missing analysis pass 'k'"},
      {E::mismatched_analysis_type("f64", "k"), "mismatched analysis pass type 'f64' for key 'k'"},
      {E::unsatisfied_requirement("T", "k"), "pass 'T' requires 'k' to be satisfied first"},
      {E::unregistered_backward("test::x"), "unregistered pass for backwards 'test::x'"},
      {E::artifact_type_mismatch("a", "b"), "artifact type mismatch: expected 'a', found 'b'"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(error.text(), text);
    const tessaro_error::TessaroError converted = compilation_error(error);
    EXPECT_EQ(converted.kind(), tessaro_error::ErrorKind::Compilation);
    EXPECT_EQ(converted.plain_text(), "compilation error: " + text);
  }
  // Wrapping in a ValidationError puts its own prefix between the compilation prefix and the pass
  // error's text.
  EXPECT_EQ(compilation_error(ValidationError(E::unsatisfied_requirement("T", "k"))).plain_text(),
            "compilation error: validation failed: pass 'T' requires 'k' to be satisfied first");
}

}  // namespace

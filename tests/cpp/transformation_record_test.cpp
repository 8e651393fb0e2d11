// TransformationRecord::find and ::backward, and the backward registry they replay through.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "error_of.hpp"
#include "test_passes.hpp"
#include "transpiler/record.hpp"
#include "transpiler/registry.hpp"

namespace {

using namespace tessaro_transpiler;
using namespace test_passes;

// ---- find ----

TEST(RecordFind, ExactAndPartialSearchOfOneEntry) {
  const TransformationRecord record{{transform_entry("tessaro::binary-spin", "binary-spin")}};
  // Results are compared by address: find returns a reference into the record, not a copy, so the
  // record must outlive what it returns.
  const PassEntry* entry = &record.entries[0];
  for (const char* query : {"binary-spin", "tessaro::binary-spin"}) EXPECT_EQ(&record.find(query, true), entry);
  // A partial query matches anywhere in the identifier or the name, ignoring case; "tessaro::"
  // occurs only in the identifier.
  for (const char* query : {"SPIN", "tessaro::", "Binary-Spin"}) EXPECT_EQ(&record.find(query, false), entry);

  // An exact search respects case. Its error text has a line break before the quoted query, which
  // the partial search's text lacks.
  EXPECT_EQ(error_of([&] { record.find("Binary-spin", true); }),
            "error during computation: no exact entry match found for query \n'Binary-spin'");
  EXPECT_EQ(error_of([&] { record.find("SPIN", true); }),
            "error during computation: no exact entry match found for query \n'SPIN'");
  EXPECT_EQ(error_of([&] { record.find("QUBO", false); }),
            "error during computation: no partial entry match found for query 'QUBO'");
  for (bool exact : {true, false}) {
    // The empty query is refused in both modes, even by a record without entries, where a search
    // would otherwise report no match.
    for (const TransformationRecord& searched : {record, TransformationRecord()}) {
      EXPECT_EQ(error_of([&] { searched.find("", exact); }), "error during computation: query must not be empty");
    }
  }
  EXPECT_EQ(error_of([] { TransformationRecord().find("a", true); }),
            "error during computation: no exact entry match found for query \n'a'");
}

TEST(RecordFind, DepthFirstInRecordOrderReturningTheNestedEntry) {
  const TransformationRecord record{{
      pipeline_entry("p", TransformationRecord{{transform_entry("test::a", "a")}}),
      transform_entry("test::a2", "a"),
      analysis_entry("specs"),
      meta_entry("meta"),
      control_flow_entry("if-else", "then", TransformationRecord{{composite_entry("x::comp", "comp")}}),
      transform_entry("x::t", "t"),
  }};
  // Nested entries live inside the outer record, so these references stay valid as long as it is
  // neither changed nor destroyed.
  const auto& nested = std::get<PassEntry::Pipeline>(record.entries[0].value).record.entries[0];
  const auto& branch = std::get<PassEntry::ControlFlow>(record.entries[4].value).record.entries[0];
  struct Case {
    const char* query;
    bool exact;
    const PassEntry* found;
  };
  // "a" is also the name of entries[1], but the pipeline before it is searched to its end first,
  // so the nested entry wins. A control-flow entry answers to its own name and to that of the
  // branch taken, "then".
  const Case cases[] = {
      {"a", true, &nested},           {"p", true, &record.entries[0]},    {"test::a2", true, &record.entries[1]},
      {"specs", true, &record.entries[2]}, {"meta", true, &record.entries[3]}, {"if-else", true, &record.entries[4]},
      {"then", true, &record.entries[4]},  {"x::comp", true, &branch},         {"comp", true, &branch},
      {"X::", false, &branch},  // inside the branch, before the later "x::t"
      {"T", false, &nested},    // "test::a" holds a t
  };
  for (const Case& c : cases) EXPECT_EQ(&record.find(c.query, c.exact), c.found) << c.query;
}

TEST(RecordFind, PartialSearchLowerCasesAsPythonDoes) {
  // CPython: "İstanbul".lower() == "i̇stanbul"; "ΟΔΟΣ".lower() == "οδος"; "ΟΣ".lower() == "ος".
  const TransformationRecord record{{transform_entry("test::greek", "\u039F\u0394\u039F\u03A3"),
                                     transform_entry("test::turkish", "\u0130stanbul")}};
  struct Case {
    const char* query;
    int entry;  // -1: no match
  };
  const Case cases[] = {
      {"\u03BF\u03C2", 0},  {"\u039F\u03A3", 0},  {"\u03BF\u03C3", -1}, {"\u0130ST", 1},
      {"i\u0307st", 1},     {"ist", -1},          {"\u0130", 1},
  };
  for (const Case& c : cases) {
    if (c.entry < 0) {
      EXPECT_EQ(error_of([&] { record.find(c.query, false); }),
                std::string("error during computation: no partial entry match found for query '") + c.query + "'");
    } else {
      EXPECT_EQ(&record.find(c.query, false), &record.entries[static_cast<std::size_t>(c.entry)]) << c.query;
    }
  }
}

// ---- backward ----

std::mutex trace_mutex;
// Holds one item per call of a traced function, in call order, such as "A:tag-a"; take_trace
// empties it.
std::vector<std::string> trace;

// Notes its name and the artifact's tag, and changes nothing.
template <char Name>
Solution traced(const ErasedArtifact& artifact, Solution solution) {
  std::lock_guard<std::mutex> lock(trace_mutex);
  trace.push_back(std::string(1, Name) + ":" + artifact.type_tag);
  return solution;
}

// Sets the objective values to 7, 8.
Solution set_objective(const ErasedArtifact&, Solution solution) {
  // Overwrites whatever values were there, so a test can tell these from the 1, 2 that two_rows
  // starts with.
  solution.set_obj_values(std::vector<double>{7, 8});
  return solution;
}

// The raw energies 9, 9 differ from the objective values 1, 2, so a move from one to the other
// shows.
Solution two_rows() {
  Solution s;
  s.set_counts({1, 2});
  const std::vector<double> x = {0, 1};
  s.add_binary("x", x);
  s.set_raw_energies(std::vector<double>{9, 9});
  s.set_obj_values(std::vector<double>{1, 2});
  return s;
}

std::vector<std::string> take_trace() {
  std::lock_guard<std::mutex> lock(trace_mutex);
  // The exchange reads and clears under one lock, so each call returns only what was noted since
  // the last.
  return std::exchange(trace, {});
}

class RecordBackward : public testing::Test {
 protected:
  // Registering the same identifiers before each test is allowed because a later registration
  // replaces the earlier one. The trace is emptied last, so calls noted by an earlier test cannot
  // leak in.
  void SetUp() override {
    register_backward_fn("test::A", traced<'A'>);
    register_backward_fn("test::B", traced<'B'>);
    register_backward_fn("tessaro::binary-spin", traced<'S'>);
    register_backward_fn("test::set-objective", set_objective);
    register_backward_fn("test::flip", flip_column);
    take_trace();
  }
};

TEST_F(RecordBackward, AnEmptyRecordMovesTheObjectiveValuesIntoTheRawEnergies) {
  const Solution out = TransformationRecord().backward(two_rows());
  EXPECT_EQ(out.raw_energies(), (std::vector<double>{1, 2}));
  EXPECT_FALSE(out.obj_values().has_value());
  // The whole solution is compared, to show that counts and columns stay as they were.
  Solution expected = two_rows();
  expected.set_obj_values(std::nullopt);
  expected.set_raw_energies(std::vector<double>{1, 2});
  EXPECT_EQ(out, expected);

  // Without objective values there is nothing to move, and the raw energies 9, 9 must stay.
  Solution without = two_rows();
  without.set_obj_values(std::nullopt);
  EXPECT_EQ(TransformationRecord().backward(without), without);
}

TEST_F(RecordBackward, EntriesApplyFromLastToFirstByTheirIdentifier) {
  // The last entry's artifact carries the tag test::other, yet the function for
  // tessaro::binary-spin runs: the entry's identifier chooses the function and the tag is only
  // passed along. The analysis and meta entries run none, so three calls are noted for five
  // entries.
  const TransformationRecord record{{transform_entry("test::A", "a", {"tag-a", {}}), analysis_entry("an"),
                                     meta_entry("meta"), composite_entry("test::B", "b", {"tag-b", {}}),
                                     transform_entry("tessaro::binary-spin", "binary-spin", {"test::other", {}})}};
  record.backward(two_rows());
  EXPECT_EQ(take_trace(), (std::vector<std::string>{"S:test::other", "B:tag-b", "A:tag-a"}));
}

TEST_F(RecordBackward, ANestedRecordMovesTheObjectiveValuesAFunctionSetBeforeIt) {
  // The walk starts at the end: the objective becomes 7, 8, then the pipeline's record is replayed
  // and test::A runs. The raw energies must therefore be 7, 8 and not the original 1, 2. The trace
  // lacks the setter because it notes nothing.
  const TransformationRecord record{{
      pipeline_entry("p", TransformationRecord{{transform_entry("test::A", "a", {"in-p", {}})}}),
      transform_entry("test::set-objective", "set"),
  }};
  const Solution out = record.backward(two_rows());
  EXPECT_EQ(out.raw_energies(), (std::vector<double>{7, 8}));
  EXPECT_FALSE(out.obj_values().has_value());
  EXPECT_EQ(take_trace(), (std::vector<std::string>{"A:in-p"}));

  const TransformationRecord branch{{
      control_flow_entry("if-else", "then", TransformationRecord{}),
      transform_entry("test::set-objective", "set"),
  }};
  // A branch whose record is empty must still leave no objective values behind.
  EXPECT_FALSE(branch.backward(two_rows()).obj_values().has_value());
}

TEST_F(RecordBackward, AnUnregisteredIdentifierStopsTheWalkAfterTheLaterEntries) {
  const TransformationRecord record{{transform_entry("test::A", "a"), transform_entry("x", "unknown"),
                                     transform_entry("test::B", "b", {"b", {}})}};
  // B comes after the unknown entry in the record and so has already run; A comes before it and is
  // never reached.
  EXPECT_EQ(error_of([&] { record.backward(two_rows()); }), "compilation error: unregistered pass for backwards 'x'");
  EXPECT_EQ(take_trace(), (std::vector<std::string>{"B:b"}));
}

// ---- the registry ----

const TransformationRecord* replayed = nullptr;

// A backward function gets only the artifact and the solution, so the record to replay comes
// through the global pointer. It must be set, and its record alive, whenever this runs.
Solution replay(const ErasedArtifact&, Solution solution) { return replayed->backward(std::move(solution)); }

Solution register_late(const ErasedArtifact&, Solution solution) {
  register_backward_fn("test::late", traced<'L'>);
  return solution;
}

TEST_F(RecordBackward, ABackwardFunctionMayReplayARecordAndRegisterAFunction) {
  const TransformationRecord inner{{transform_entry("test::A", "a", {"inner", {}})}};
  replayed = &inner;
  register_backward_fn("test::replay", replay);
  register_backward_fn("test::register", register_late);
  // The replay runs first, being last, then the registration. Both call into the registry from
  // inside a function it is running, so it must not still hold a lock that those calls need.
  const TransformationRecord outer{{transform_entry("test::register", "r"), transform_entry("test::replay", "p")}};
  outer.backward(two_rows());
  // Called directly by identifier, which shows that the function registered during the replay can
  // be found afterwards.
  registry::apply("test::late", {"late", {}}, two_rows());
  EXPECT_EQ(take_trace(), (std::vector<std::string>{"A:inner", "L:late"}));
}

TEST_F(RecordBackward, RegisteringAnIdentifierAgainReplacesItsFunction) {
  register_backward_fn("test::swap", traced<'1'>);
  register_backward_fn("test::swap", traced<'2'>);
  TransformationRecord{{transform_entry("test::swap", "s", {"t", {}})}}.backward(two_rows());
  EXPECT_EQ(take_trace(), (std::vector<std::string>{"2:t"}));
}

TEST_F(RecordBackward, TwoThreadsReplayAtOnce) {
  // Three flips of x and one of y: each thread sees its own solution come back with both flipped.
  const TransformationRecord record{{
      transform_entry("test::flip", "fx", {"f", {'x'}}),
      pipeline_entry("p", TransformationRecord{{transform_entry("test::flip", "fx", {"f", {'x'}}),
                                                transform_entry("test::flip", "fy", {"f", {'y'}})}}),
      transform_entry("test::flip", "fx", {"f", {'x'}}),
  }};
  // Three flips of x amount to one, so both columns come back inverted. As y starts as the inverse
  // of x, the result must be the two columns swapped: with first = 0, x goes from {0, 1} to {1,
  // 0}. The threads start from opposite values, so a solution taken from the other thread would
  // count as wrong.
  const auto run = [&](double first, int& wrong) {
    for (int i = 0; i < 300; ++i) {
      Solution s;
      s.set_counts({1, 1});
      const std::vector<double> x = {first, 1 - first}, y = {1 - first, first};
      s.add_binary("x", x);
      s.add_binary("y", y);
      const Solution out = record.backward(std::move(s));
      if (out.columns().at("x").values() != y || out.columns().at("y").values() != x) ++wrong;
    }
  };
  // Each thread has its own counter and both are read after the joins, so no atomic is needed.
  // std::ref is required because std::thread copies its arguments.
  int wrong_a = 0, wrong_b = 0;
  std::thread a(run, 0.0, std::ref(wrong_a));
  std::thread b(run, 1.0, std::ref(wrong_b));
  a.join();
  b.join();
  EXPECT_EQ(wrong_a + wrong_b, 0);
}

TEST(RecordRegistryLock, AFaultPoisonsTheLockAndATakenLockIsNotTakenAgain) {
  Poisoning<int> lock;
  const auto fail = [](int&) -> int {
    throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Computation, "x");
  };
  // An ordinary error passes through and leaves the lock usable, as the next call shows by raising
  // the stored 0 to 1.
  EXPECT_EQ(outcome_of([&] { lock.with(fail); }), "error during computation: x");
  EXPECT_EQ(lock.with([](int& v) { return ++v; }), 1);  // an error is no fault
  // Taking the lock again on the same thread raises a fault instead of waiting forever. That fault
  // also leaves the outer call, which poisons the lock for the call after it.
  EXPECT_EQ(outcome_of([&] { lock.with([&](int&) { return lock.with([](int& v) { return v; }); }); }),
            "fault: lock taken again by the thread that holds it");
  EXPECT_EQ(outcome_of([&] { lock.with([](int& v) { return v; }); }), "fault: lock poisoned by an earlier fault");

  // A new lock, as the first stays poisoned; here the fault comes from the function's own body.
  Poisoning<int> other;
  EXPECT_EQ(outcome_of([&] { other.with([](int&) -> int { tessaro_error::raise_fault("broken"); }); }),
            "fault: broken");
  EXPECT_EQ(outcome_of([&] { other.with([](int& v) { return v; }); }), "fault: lock poisoned by an earlier fault");
}

}  // namespace

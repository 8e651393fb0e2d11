// The pass manager: validation of a step list, then its execution with the analysis cache and
// the record; failures, independence of runs, and the nesting limit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "error_of.hpp"
#include "test_passes.hpp"
#include "transpiler/manager.hpp"

namespace {

using namespace test_passes;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Sense;

// How often the passes of a step list ran, pipelines walked into.
std::size_t calls_of(std::span<const PipelineStep> steps) {
  // A pipeline contributes only the sum of its inner steps, with no count of its own, and the walk
  // recurses to any depth. Branches chosen during a run are not in the step list, so their passes
  // are not counted here. A pass that is listed twice has its counter added twice.
  std::size_t total = 0;
  for (const PipelineStep& step : steps) {
    std::visit(
        [&total](const auto& pointer) {
          using Held = typename std::decay_t<decltype(pointer)>::element_type;
          // The const is part of the type compared, because element_type keeps it. Compared with
          // plain Pipeline, a pipeline would fall through to the cast below.
          if constexpr (std::is_same_v<Held, const Pipeline>) {
            total += calls_of(pointer->steps());
          } else {
            // Casting to a reference throws std::bad_cast when the pass is not a Counted, so the
            // lists given to this helper may hold only the counting test passes.
            total += dynamic_cast<const Counted&>(*pointer).calls();
          }
        },
        step.handle());
  }
  return total;
}

ControlFlowBranch branch_of(std::string name, std::vector<PipelineStep> steps) {
  return {std::move(name), std::move(steps)};
}

// The full text is compared, with the limit of 100 written into it. A change of the limit must
// also reach the 100, 101 and 101 calls used in the nesting tests.
const std::string kNestingLimit =
    "compilation error: nesting limit reached: pipelines and control-flow branches nest more than 100 levels deep";

PipelineStep pipeline(std::string name, std::vector<PipelineStep> steps) {
  return PipelineStep::from(Pipeline(std::move(name), std::move(steps)));
}

TEST(PassManagerValidation, RequiredKeysMustBeProvidedEarlier) {
  // Shorthands for the table: T makes a transformation, A an analysis with exactly one key, C a
  // control flow pass whose branch has no name and no steps, so running it adds no further work.
  auto T = [](Identity identity) { return step<TestTransform>(std::move(identity)); };
  auto A = [](std::string name, std::string key, Keys requires_ = {}) {
    return step<TestAnalysis>(
        Identity{.name = std::move(name), .requires_ = std::move(requires_), .provides = {std::move(key)}});
  };
  auto C = [](Identity identity) {
    return step<TestControlFlow>(std::move(identity),
                                 [](const Model&, const PassContext&) { return ControlFlowBranch{}; });
  };
  const std::string prefix = "compilation error: validation failed: ";
  struct Case {
    const char* what;
    std::vector<PipelineStep> steps;
    std::string error;  // "" when the list validates
  };
  std::vector<Case> cases;
  // Steps are checked in list order against the names and keys gathered so far. T comes first,
  // when nothing is gathered, so the k that A brings afterwards does not help it.
  cases.push_back({"requirement before its analysis", {T({.name = "T", .requires_ = {"k"}}), A("A", "k")},
                   prefix + "pass 'T' requires 'k' to be satisfied first"});
  cases.push_back({"analysis before the requirement", {A("A", "k"), T({.name = "T", .requires_ = {"k"}})}, ""});
  // After A the keys hold A and k, then T takes k away, so T2 finds it missing even though an
  // earlier step provided it.
  cases.push_back({"invalidated in between",
                   {A("A", "k"), T({.name = "T", .invalidates = {"k"}}), T({.name = "T2", .requires_ = {"k"}})},
                   prefix + "pass 'T2' requires 'k' to be satisfied first"});
  cases.push_back({"a pass name satisfies", {T({.name = "n"}), T({.name = "T", .requires_ = {"n"}})}, ""});
  cases.push_back({"an analysis name satisfies", {A("an", "k"), T({.name = "T", .requires_ = {"an", "k"}})}, ""});
  // Requirements are checked before the step's own name and key are added. The other order would
  // let A satisfy itself.
  cases.push_back({"no step satisfies its own requirement", {A("A", "k", {"k"})},
                   prefix + "pass 'A' requires 'k' to be satisfied first"});
  // Here k is satisfied while x and y are both missing. The message names x alone, so the order
  // inside requires_ decides which key is reported.
  cases.push_back({"the first missing key is named", {A("A", "k"), T({.name = "T", .requires_ = {"k", "x", "y"}})},
                   prefix + "pass 'T' requires 'x' to be satisfied first"});
  // Keys gathered inside a pipeline stay gathered after it ends: both k and j, from two inner
  // steps, are there for T.
  cases.push_back({"a pipeline's additions reach later steps",
                   {pipeline("p", {A("A", "k"), A("B", "j")}), T({.name = "T", .requires_ = {"k", "j"}})}, ""});
  cases.push_back({"a pipeline's removals reach later steps",
                   {A("A", "k"), pipeline("p", {T({.name = "I", .invalidates = {"k"}})}),
                    T({.name = "T", .requires_ = {"k"}})},
                   prefix + "pass 'T' requires 'k' to be satisfied first"});
  // Unlike a pass, a pipeline leaves no name behind. Only what its inner steps add can satisfy a
  // later requirement.
  cases.push_back({"a pipeline's name is not added", {pipeline("p", {}), T({.name = "T", .requires_ = {"p"}})},
                   prefix + "pass 'T' requires 'p' to be satisfied first"});
  cases.push_back({"a pipeline's steps see the outer keys",
                   {A("A", "k"), pipeline("p", {T({.name = "T", .requires_ = {"k"}})})}, ""});
  cases.push_back({"a meta-analysis adds its name and key",
                   {step<TestMeta>(Identity{.name = "m", .provides = {"mk"}}),
                    T({.name = "T", .requires_ = {"m", "mk"}})},
                   ""});
  // T needs everything c adds and U needs what c removed. Since the first failure is the one
  // reported, an error naming U also proves that T passed.
  cases.push_back({"control flow: requires, removes, adds its name and keys",
                   {A("A", "k"), C({.name = "c", .invalidates = {"k"}, .provides = {"p1", "p2"}}),
                    T({.name = "T", .requires_ = {"c", "p1", "p2"}}), T({.name = "U", .requires_ = {"k"}})},
                   prefix + "pass 'U' requires 'k' to be satisfied first"});
  cases.push_back({"control flow requirement", {C({.name = "c", .requires_ = {"k"}})},
                   prefix + "pass 'c' requires 'k' to be satisfied first"});
  // x both requires and invalidates k. It passes because its requirement is checked before the
  // removal, and the error falls on U two steps later.
  cases.push_back({"composite: requires, removes, adds its name and key",
                   {A("A", "k"),
                    step<TestComposite>(Identity{.name = "x", .requires_ = {"k"}, .invalidates = {"k"}, .provides = {"xk"}}),
                    T({.name = "T", .requires_ = {"x", "xk"}}), T({.name = "U", .requires_ = {"k"}})},
                   prefix + "pass 'U' requires 'k' to be satisfied first"});
  // The pass is itself named k. Its invalidation takes away the analysis's k, then its name puts k
  // back, so T validates. Adding the name before removing the keys would make this case fail.
  cases.push_back({"a transformation invalidating then re-providing",
                   {A("A", "k"), T({.name = "k", .invalidates = {"k"}}), T({.name = "T", .requires_ = {"k"}})}, ""});

  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Building the manager sits outside error_of, so an invalid list must be accepted here and
    // refused only by run. The list is copied in, and the copies point to the same passes, which
    // is why calls_of on c.steps still sees their counters.
    const PassManager manager = PassManager::from_steps(c.steps);
    EXPECT_EQ(error_of([&] { manager.run(Model()); }), c.error);
    if (!c.error.empty()) {
      EXPECT_EQ(calls_of(c.steps), 0u) << "a step ran before validation failed";
    }
  }
}

TEST(PassManagerExecution, NoStepsGiveTheModelBackUnchanged) {
  Model model("m", Sense::Maximize);
  // The model is moved into run, so the clone and the environment id have to be taken beforehand
  // for the comparisons afterwards.
  const Model before = model.deep_clone();
  const tessaro_core::EnvId env = model.environment().id();
  TransformationOutput out = PassManager().run(std::move(model));
  EXPECT_TRUE(out.model.equal_contents(before));
  // Equal contents alone would also hold for a copy; the unchanged id shows that the model still
  // has the environment it came in with.
  EXPECT_EQ(out.model.environment().id(), env);
  EXPECT_TRUE(out.record.entries.empty());
  EXPECT_TRUE(out.cache.empty());
}

TEST(PassManagerExecution, EveryKindRunsOnceInOrderAndLeavesItsEntry) {
  std::vector<std::string> order;
  auto note = [&order](std::string what) { order.push_back(std::move(what)); };
  // make hands back the pass together with its step. The pass is kept because flip appears only in
  // the branch, where calls_of does not look.
  auto [flip, flip_step] = make<TestTransform>(Identity{.name = "flip"}, [&](Model& model, const PassContext& context) {
    note("flip saw " + context.fetch<std::string>("k"));
    model.set_sense(Sense::Maximize);
  });
  // The closure holds its own copy of the step and copies it again into each branch it returns. It
  // also refers to note, and through it to order, so both must outlive the run.
  const auto choose = [&, flip_step = flip_step](const Model& model, const PassContext& context) {
    // The sense is still Minimize at this point, because flip changes it only after the branch has
    // been chosen.
    note(std::string("choose saw ") + (model.sense() == Sense::Maximize ? "Maximize" : "Minimize") + " and " +
         context.fetch<std::string>("k"));
    return branch_of("then", {flip_step, step<TestAnalysis>(Identity{.name = "inside", .provides = {"bk"}})});
  };
  std::vector<PipelineStep> steps{
      step<TestAnalysis>(Identity{.name = "an", .provides = {"k"}}),
      step<TestTransform>(Identity{.name = "t", .requires_ = {"k"}}),
      step<TestMeta>(Identity{.name = "meta", .provides = {"mk"}}),
      step<TestControlFlow>(Identity{.name = "cf"}, choose),
      step<TestComposite>(Identity{.name = "x", .provides = {"xk"}}),
  };
  const PassManager manager = PassManager::from_steps(steps);
  TransformationOutput out = manager.run(Model());

  // The two branch passes are recorded inside the brackets of cf, so the top level keeps one entry
  // for each listed step.
  EXPECT_EQ(outline(out.record), "A(an) T(t) M(meta) C(cf>then)[T(flip) A(inside)] X(x)");
  EXPECT_EQ(order, (std::vector<std::string>{"choose saw Minimize and an", "flip saw an"}));
  EXPECT_EQ(out.model.sense(), Sense::Maximize);
  // Five listed passes ran once each. The two passes of the branch are left out of this sum, so
  // flip is checked separately.
  EXPECT_EQ(calls_of(steps), 5u);
  EXPECT_EQ(flip->calls(), 1u);
  // The meta-analysis, third of five, receives itself and the steps after it.
  EXPECT_EQ(out.cache.fetch<std::vector<std::string>>("mk"),
            (std::vector<std::string>{"\U0001F52D meta", "\U0001F500 cf", "\U0001F9E9 x"}));
  EXPECT_EQ(out.cache.fetch<std::string>("xk"), "x");
  // The branch ran on the live cache: its analysis's result is there.
  EXPECT_EQ(out.cache.fetch<std::string>("bk"), "inside");
  // The four keys are k, mk, xk and bk. The transformations and the control flow pass stored
  // nothing in the cache.
  EXPECT_EQ(out.cache.size(), 4u);

  // Top-level entries follow the step list, so 1 is t and 4 is x; the branch's entries sit under 3
  // and do not shift them. std::get throws if the entry is of another kind.
  const auto& transform = std::get<PassEntry::Transform>(out.record.entries[1].value);
  EXPECT_EQ(transform.pass_id, "test::t");
  EXPECT_EQ(transform.artifact, (ErasedArtifact{"test::t", {'t'}}));
  const auto& composite = std::get<PassEntry::Composite>(out.record.entries[4].value);
  EXPECT_EQ(composite.pass_id, "test::x");
  EXPECT_EQ(composite.artifact.type_tag, "test::x");
}

TEST(PassManagerExecution, AMetaAnalysisInAPipelineReceivesThatPipelinesRest) {
  // The meta-analysis has a step before it, one after it in the same pipeline, and one after the
  // pipeline. Only itself and b may show up in what it receives.
  std::vector<PipelineStep> steps{
      pipeline("p", {step<TestTransform>(Identity{.name = "a"}),
                     step<TestMeta>(Identity{.name = "meta", .provides = {"mk"}}),
                     step<TestTransform>(Identity{.name = "b"})}),
      step<TestTransform>(Identity{.name = "outer"}),
  };
  TransformationOutput out = PassManager::from_steps(steps).run(Model());
  EXPECT_EQ(outline(out.record), "P(p)[T(a) M(meta) T(b)] T(outer)");
  EXPECT_EQ(out.cache.fetch<std::vector<std::string>>("mk"),
            (std::vector<std::string>{"\U0001F52D meta", "\u2699\uFE0F b"}));
}

TEST(PassManagerExecution, AnAnalysisSeesTheCacheFromBeforeItsStep) {
  std::vector<std::string> seen;
  auto analysis = step<TestAnalysis>(Identity{.name = "second", .provides = {"k2"}},
                                     [&](const Model&, const PassContext& context, AnalysisManager& cache) {
                                       // Both writes come before the reads on purpose. If the
                                       // context followed the live cache, the reads below would
                                       // give "replaced" and 2 instead of the old value and an
                                       // error.
                                       cache.insert("k2", 2);
                                       cache.insert("k1", std::string("replaced"));
                                       seen.push_back(context.fetch<std::string>("k1"));
                                       seen.push_back(error_of([&] { context.fetch<int>("k2"); }));
                                     });
  auto first = step<TestAnalysis>(Identity{.name = "first", .provides = {"k1"}});
  TransformationOutput out = PassManager::from_steps({first, analysis}).run(Model());
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "compilation error: missing analysis pass 'k2'"}));
  // The writes hidden from the context during the step are in the final cache, including the
  // overwritten value of a key that another analysis provided.
  EXPECT_EQ(out.cache.fetch<std::string>("k1"), "replaced");
  EXPECT_EQ(out.cache.fetch<int>("k2"), 2);
}

TEST(PassManagerExecution, InvalidatedKeysLeaveTheCache) {
  // The cache goes from ka, kb, kc to kb, kc after t. Then x stores kx and drops it with kb, and y
  // adds ky, which leaves kc and ky. Invalidating a key that was never stored, such as absent, is
  // not an error.
  std::vector<PipelineStep> steps{
      step<TestAnalysis>(Identity{.name = "a", .provides = {"ka"}}),
      step<TestAnalysis>(Identity{.name = "b", .provides = {"kb"}}),
      step<TestAnalysis>(Identity{.name = "c", .provides = {"kc"}}),
      step<TestTransform>(Identity{.name = "t", .invalidates = {"ka", "absent"}}),
      // A composite drops what it invalidates after storing its own result, its own key included.
      step<TestComposite>(Identity{.name = "x", .invalidates = {"kb", "kx"}, .provides = {"kx"}}),
      step<TestComposite>(Identity{.name = "y", .provides = {"ky"}}),
  };
  TransformationOutput out = PassManager::from_steps(steps).run(Model());
  EXPECT_FALSE(out.cache.contains("ka"));
  EXPECT_FALSE(out.cache.contains("kb"));
  EXPECT_FALSE(out.cache.contains("kx"));
  EXPECT_TRUE(out.cache.contains("kc"));
  EXPECT_TRUE(out.cache.contains("ky"));
  EXPECT_EQ(out.cache.size(), 2u);
}

TEST(PassManagerExecution, BranchStepsAreNotValidatedButFailWhenTheyFetch) {
  struct Case {
    const char* what;
    std::vector<PipelineStep> before;
  };
  std::vector<Case> cases;
  cases.push_back({"a key never computed", {}});
  // By default the test analysis stores its name as a string, so fetching a double under the same
  // key fails. The error is the same as for a key that is not there at all.
  cases.push_back({"a key holding another type", {step<TestAnalysis>(Identity{.name = "a", .provides = {"k"}})}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto fetching = step<TestTransform>(Identity{.name = "needs", .requires_ = {"k"}},
                                        [](Model&, const PassContext& context) { context.fetch<double>("k"); });
    std::vector<PipelineStep> steps = c.before;
    // The failing pass is reachable only through the branch, which does not exist until cf runs,
    // so its unmet requirement cannot be found by validating the list.
    steps.push_back(step<TestControlFlow>(Identity{.name = "cf"}, [fetching](const Model&, const PassContext&) {
      return branch_of("b", {fetching});
    }));
    // A refusal by validation would read "validation failed: ...". This text shows that the list
    // was accepted and the error came from the fetch inside the branch.
    EXPECT_EQ(error_of([&] { PassManager::from_steps(steps).run(Model()); }),
              "compilation error: missing analysis pass 'k'");
  }
}

TEST(PassManagerExecution, ABranchMayBeEmptyAndNestPipelines) {
  auto cf = step<TestControlFlow>(Identity{.name = "cf"}, [](const Model&, const PassContext&) {
    return branch_of("deep", {pipeline("p", {step<TestTransform>(Identity{.name = "t"})}),
                              step<TestControlFlow>(Identity{.name = "inner"}, [](const Model&, const PassContext&) {
                                return branch_of("empty", {});
                              })});
  });
  // The inner branch has no steps but still leaves its entry, shown with an empty pair of
  // brackets.
  EXPECT_EQ(outline(PassManager::from_steps({cf}).run(Model()).record), "C(cf>deep)[P(p)[T(t)] C(inner>empty)[]]");
}

TEST(PassManagerFailure, TheFirstErrorComesBackUnchangedAndStopsTheRun) {
  // The errors differ in kind and in shape: a plain one, one that carries a pass name, and one
  // with a cause attached. Each must come through without being wrapped or reworded.
  const TessaroError errors[] = {
      TessaroError(ErrorKind::Computation, "boom"),
      TessaroError(ErrorKind::TransformationPass, "t3", "bad model"),
      TessaroError::with_cause(TessaroError(ErrorKind::Internal, "ValueError: no"), tessaro_error::PyErrW()),
  };
  for (const TessaroError& error : errors) {
    SCOPED_TRACE(error.debug_text());
    // The passes are made anew for each error, so the counts below start from zero every time.
    auto [first, s1] = make<TestTransform>(Identity{.name = "t1"});
    auto [second, s2] = make<TestAnalysis>(Identity{.name = "a2", .provides = {"k"}});
    auto [third, s3] =
        make<TestTransform>(Identity{.name = "t3"}, [&error](Model&, const PassContext&) { throw error; });
    auto [fourth, s4] = make<TestTransform>(Identity{.name = "t4"});
    // The throwing step sits inside a pipeline, so the error has to leave the inner list and also
    // stop the outer one before s4.
    const PassManager manager = PassManager::from_steps({s1, pipeline("p", {s2, s3}), s4});
    try {
      manager.run(Model());
      ADD_FAILURE() << "the run succeeded";
    } catch (const TessaroError& thrown) {
      // The debug text is compared instead of the message alone, so a change of kind would be
      // noticed as well.
      EXPECT_EQ(thrown.debug_text(), error.debug_text());
    }
    EXPECT_EQ(first->calls(), 1u);
    EXPECT_EQ(second->calls(), 1u);
    EXPECT_EQ(third->calls(), 1u);
    EXPECT_EQ(fourth->calls(), 0u);
  }
}

TEST(PassManagerIndependence, TwoRunsShareNothing) {
  // The analysis stores the model's name, which makes the two caches tell the runs apart.
  auto [analysis, a] = make<TestAnalysis>(Identity{.name = "a", .provides = {"k"}},
                                          [](const Model& model, const PassContext&, AnalysisManager& cache) {
                                            cache.insert("k", model.name());
                                          });
  const PassManager manager = PassManager::from_steps({a, step<TestTransform>(Identity{.name = "t"})});
  TransformationOutput one = manager.run(Model("one", Sense::Minimize));
  TransformationOutput two = manager.run(Model("two", Sense::Minimize));
  // Two calls show that the second run computed the analysis again instead of reusing the first
  // result.
  EXPECT_EQ(analysis->calls(), 2u);
  EXPECT_EQ(one.record, two.record);
  // The first output is read after the second run has finished, so a cache shared between the runs
  // would show "two" here.
  EXPECT_EQ(one.cache.fetch<std::string>("k"), "one");
  EXPECT_EQ(two.cache.fetch<std::string>("k"), "two");
  EXPECT_EQ(manager.steps().size(), 2u);
}

TEST(PassManagerIndependence, APassMayRunAnotherManager) {
  const PassManager inner = PassManager::from_steps({step<TestAnalysis>(Identity{.name = "a", .provides = {"k"}})});
  std::string inner_outline;
  auto outer = step<TestTransform>(Identity{.name = "outer"}, [&](Model& model, const PassContext&) {
    // The pass only has a reference to the outer model, so the inner run, which takes over the
    // model it is given, gets a clone.
    TransformationOutput out = inner.run(model.deep_clone());
    inner_outline = outline(out.record);
    model.set_name(out.cache.fetch<std::string>("k"));
  });
  // The same step is listed twice, so the inner manager runs twice, nested inside a run of another
  // manager.
  TransformationOutput out = PassManager::from_steps({outer, outer}).run(Model());
  // The inner run's record stays with its own output; the outer record shows nothing of the
  // analysis that ran inside the pass.
  EXPECT_EQ(outline(out.record), "T(outer) T(outer)");
  EXPECT_EQ(inner_outline, "A(a)");
  EXPECT_EQ(out.model.name(), "a");
}

TEST(PassManagerIndependence, LaterStepsSeeAModelAPassPutInPlace) {
  tessaro_core::EnvId replaced_env{};
  std::vector<std::string> seen;
  auto replace = step<TestTransform>(Identity{.name = "replace"}, [&](Model& model, const PassContext&) {
    Model fresh("fresh", Sense::Maximize);
    fresh.add_var("z", tessaro_types::Vtype::Binary, std::nullopt);
    // The id has to be read before the move on the next line, as fresh must not be relied on after
    // it.
    replaced_env = fresh.environment().id();
    model = std::move(fresh);
  });
  auto look = step<TestAnalysis>(Identity{.name = "look", .provides = {"k"}},
                                 [&](const Model& model, const PassContext&, AnalysisManager&) {
                                   const std::size_t vars = model.environment().num_variables();
                                   seen.push_back(model.name() + " " + std::to_string(vars));
                                 });
  // The same analysis looks before and after the replacement. It sees the default model with no
  // variables, then the new one with z, which gives "unnamed 0" and "fresh 1".
  TransformationOutput out = PassManager::from_steps({look, replace, look}).run(Model());
  EXPECT_EQ(seen, (std::vector<std::string>{"unnamed 0", "fresh 1"}));
  EXPECT_EQ(out.model.environment().id(), replaced_env);
  EXPECT_EQ(out.model.name(), "fresh");
}

TEST(PassManagerBuilding, AddStepAndAddPipelineAppendInOrder) {
  const PassManager manager = PassManager()
                                  .add_step(step<TestTransform>(Identity{.name = "a"}))
                                  .add_pipeline(Pipeline("p", {step<TestTransform>(Identity{.name = "b"})}))
                                  .add_step(step<TestTransform>(Identity{.name = "c"}));
  // The added pipeline counts as one step; its inner step is not spread into the manager's list.
  ASSERT_EQ(manager.steps().size(), 3u);
  EXPECT_EQ(manager.steps()[1].kind(), StepKind::Pipeline);
  EXPECT_EQ(outline(manager.run(Model()).record), "T(a) P(p)[T(b)] T(c)");
}

TEST(PassManagerText, TheHeadLineThenTheStepsInBothForms) {
  EXPECT_EQ(tessaro_io::format_plain(PassManager()), "PassManager\n");
  const PassManager manager = PassManager()
                                  .add_step(step<TestTransform>(Identity{.name = "a"}))
                                  .add_pipeline(Pipeline("p", {step<TestTransform>(Identity{.name = "b"})}));
  // The expected step text comes from DisplaySteps itself, so this test fixes the head line and
  // the joining, and leaves the layout of the steps mostly open.
  const std::string steps = DisplaySteps(manager.steps()).display();
  EXPECT_EQ(tessaro_io::format_plain(manager), "PassManager\n" + steps);
  EXPECT_EQ(tessaro_io::format_debug(manager), "PassManager\n" + steps);
  // The pipeline's line ends with two spaces after its name. Trimming trailing blanks from the
  // output would break this check.
  EXPECT_NE(steps.find("p  \n"), std::string::npos);
}

// `depth` pipelines, each holding the next; the innermost holds `innermost`.
PipelineStep nested(std::size_t depth, PipelineStep innermost) {
  // Builds from the inside out: with depth 2, p0 holds the innermost step and p1 holds p0, so the
  // outermost name has the highest number. Depth 0 gives the innermost step back as it is.
  PipelineStep current = std::move(innermost);
  for (std::size_t i = 0; i < depth; ++i) current = pipeline("p" + std::to_string(i), {current});
  return current;
}

// Takes the deepest chain of pipeline entries: an empty record gives 0, and a pipeline holding one
// plain pass gives 1 + 0 = 1. Pipelines inside a control-flow branch are not looked at.
std::size_t record_depth(const TransformationRecord& record) {
  std::size_t depth = 0;
  for (const PassEntry& entry : record.entries) {
    if (const auto* p = std::get_if<PassEntry::Pipeline>(&entry.value)) {
      depth = std::max(depth, 1 + record_depth(p->record));
    }
  }
  return depth;
}

TEST(PassManagerNesting, OneHundredLevelsRunAndOneMoreIsRefusedBeforeAnythingRuns) {
  auto [deepest, leaf] = make<TestTransform>(Identity{.name = "leaf"});
  // The manager's own list is level 0 and the 100 pipelines hold levels 1 to 100, so the leaf sits
  // on the last level allowed.
  TransformationOutput out = PassManager::from_steps({nested(100, leaf)}).run(Model());
  EXPECT_EQ(record_depth(out.record), 100u);
  EXPECT_EQ(deepest->calls(), 1u);

  auto [first, first_step] = make<TestTransform>(Identity{.name = "first"});
  // One more pipeline puts the leaf's list on level 101. The first step stands before the deep
  // one, so it would have run if the depth were noticed only on the way down.
  const PassManager too_deep = PassManager::from_steps({first_step, nested(101, leaf)});
  EXPECT_EQ(error_of([&] { too_deep.run(Model()); }), kNestingLimit);
  EXPECT_EQ(first->calls(), 0u);
  // The same leaf is used in both managers, so its count still stands at 1 from the first run.
  EXPECT_EQ(deepest->calls(), 1u);
}

TEST(PassManagerNesting, ABranchHoldingItsOwnPassStopsAtTheLimit) {
  // The pass chooses a branch holding its own step, as a Python pass returning a plan with itself
  // can: without the limit this recursion would end only with the stack.
  auto self = std::make_shared<std::weak_ptr<const TestControlFlow>>();
  auto again = [self](const Model&, const PassContext&) {
    // lock gives a usable pointer only while the pass is alive; the local variable pass keeps it
    // so for the whole test.
    return branch_of("again", {PipelineStep(std::shared_ptr<const ErasedControlFlowPass>(self->lock()))});
  };
  auto pass = std::make_shared<const TestControlFlow>(Identity{.name = "again"}, again);
  *self = pass;
  const PassManager manager =
      PassManager::from_steps({PipelineStep(std::shared_ptr<const ErasedControlFlowPass>(pass))});
  // The list has a single step and validates, so here the limit is met during the run, with the
  // same text as when validation finds it.
  EXPECT_EQ(error_of([&] { manager.run(Model()); }), kNestingLimit);
  // Levels 0 to 100 each ran the pass once; the list at level 101 was refused.
  EXPECT_EQ(pass->calls(), 101u);
}

}  // namespace

// Uniformly random solutions over the variables of an environment or a model.
#include "core/model.hpp"
#include "util/random/chacha12_rng.hpp"
#include "util/random/samplers.hpp"

namespace tessaro_core::solution {

namespace random = tessaro_util::random;

namespace {

// Hands one generator to the samplers in the order of `env.vars()`, so reordering the variables
// may change what a given seed yields.
Solution draw(std::size_t n, std::optional<std::uint64_t> seed, const ArcEnv& env, Sense sense) {
  const WallTime start = WallTime::now();
  // Tests whether a seed is present, not its value: a seed of 0 still gives a seeded generator.
  random::ChaCha12Rng rng = seed ? random::ChaCha12Rng::from_seed(*seed) : random::ChaCha12Rng::from_os_entropy();
  Solution solution(sense);
  // Each of the n drawn rows starts out counted once.
  solution.set_counts(std::vector<std::uint64_t>(n, 1));
  for (const VarRef& var : env.vars()) {
    const std::string name = var.name();
    const auto add = [&](ColumnKind kind, std::vector<double> values) {
      solution.store(name, Column(kind, std::move(values)));
    };
    switch (var.vtype()) {
      case Vtype::InvertedBinary: break;
      case Vtype::Binary: add(ColumnKind::Binary, random::sample_binary(rng, n)); break;
      case Vtype::Spin: add(ColumnKind::Spin, random::sample_spin(rng, n)); break;
      case Vtype::Integer: add(ColumnKind::Integer, random::sample_integer(rng, var.bounds(), n)); break;
      case Vtype::Real: add(ColumnKind::Real, random::sample_real(rng, var.bounds(), n)); break;
    }
  }
  // The end time is read before `aggregate`, so the timing spans sampling and storing but not the
  // aggregation.
  solution.set_timing(Timing{start, WallTime::now(), std::nullopt});
  solution.aggregate();
  return solution;
}

}  // namespace

Solution Solution::from_random(std::size_t n, std::optional<std::uint64_t> seed, const ArcEnv& env,
                               std::optional<Sense> sense) {
  return draw(n, seed, env, sense.value_or(Sense::Minimize));
}

// Takes the sense from the model instead of a default, and evaluates only after `draw` has stored,
// timed and aggregated the samples.
Solution Solution::from_random(std::size_t n, std::optional<std::uint64_t> seed, const Model& model) {
  return model.evaluate_solution(draw(n, seed, model.environment(), model.sense()));
}

}  // namespace tessaro_core::solution

// Uniformly random solutions over the variables of an environment or a model.
#include "core/model.hpp"
#include "core/random/chacha12_rng.hpp"
#include "core/random/samplers.hpp"

namespace tessaro_core::solution {

namespace {

Solution draw(std::size_t n, std::optional<std::uint64_t> seed, const ArcEnv& env, Sense sense) {
  const WallTime start = WallTime::now();
  random::ChaCha12Rng rng = seed ? random::ChaCha12Rng::from_seed(*seed) : random::ChaCha12Rng::from_os_entropy();
  Solution solution(sense);
  for (const VarRef& var : env.vars()) {
    const std::string name = var.name();
    const Vtype vtype = var.vtype();
    switch (vtype) {
      case Vtype::InvertedBinary: continue;
      case Vtype::Binary: {
        Column column(ColumnKind::Binary);
        column.values() = random::sample_binary(rng, n);
        solution.store(name, std::move(column));
        break;
      }
      case Vtype::Spin: {
        Column column(ColumnKind::Spin);
        column.values() = random::sample_spin(rng, n);
        solution.store(name, std::move(column));
        break;
      }
      case Vtype::Integer: {
        Column column(ColumnKind::Integer);
        column.values() = random::sample_integer(rng, var.bounds(), n);
        solution.store(name, std::move(column));
        break;
      }
      case Vtype::Real: {
        Column column(ColumnKind::Real);
        column.values() = random::sample_real(rng, var.bounds(), n);
        solution.store(name, std::move(column));
        break;
      }
    }
  }
  solution.counts().assign(n, 1);
  solution.timing() = Timing{start, WallTime::now(), std::nullopt};
  solution.aggregate();
  return solution;
}

}  // namespace

Solution Solution::from_random(std::size_t n, std::optional<std::uint64_t> seed, const ArcEnv& env,
                               std::optional<Sense> sense) {
  return draw(n, seed, env, sense.value_or(Sense::Minimize));
}

Solution Solution::from_random(std::size_t n, std::optional<std::uint64_t> seed, const Model& model) {
  return model.evaluate_solution(draw(n, seed, model.environment(), model.sense()));
}

}  // namespace tessaro_core::solution

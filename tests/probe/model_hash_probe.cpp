// Test-only probe: for each seed given as an argument, builds a random model and prints
// "<message in hex> <hash>" so a Python test can check the hash against CPython's own hash().
#include <cstdio>
#include <random>
#include <string>

#include "core/ops/arithmetic.hpp"
#include "hashing/model_hash.hpp"

using namespace tessaro_core;

// Builds a model from a single generator and prints its encoded message and its hash, both taken
// from the same object. Variables come first because expressions draw their factors from them.
// Every random choice advances the shared generator, so adding, dropping or moving one changes the
// models that existing seeds give.
Model random_model(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(-2.0, 2.0);
  // Gives 0 to n - 1. n must not be zero, which holds for vars because count is at least 1.
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  Model m("model" + std::to_string(seed), rng() % 2 ? Sense::Minimize : Sense::Maximize);
  const Vtype types[] = {Vtype::Binary, Vtype::Spin, Vtype::Integer, Vtype::Real};
  std::vector<VarRef> vars;
  const std::size_t count = 1 + pick(12);
  for (std::size_t i = 0; i < count; ++i) {
    const Vtype vtype = types[pick(4)];
    std::optional<LazyBounds> bounds;
    // Binary and spin variables pass no bounds to add_var.
    if (vtype == Vtype::Integer || vtype == Vtype::Real) bounds = LazyBounds{-3.0, 7.0};
    vars.push_back(m.add_var("v" + std::to_string(i), vtype, bounds));
  }
  const auto random_expression = [&] {
    Expression e(m.environment());
    e += unit(rng);
    for (std::size_t t = 0, terms = pick(8); t < terms; ++t) {
      Expression term = Expression(m.environment()) + unit(rng);
      // One to three factors, drawn with repeats, so a term can be a square or a cube.
      for (std::size_t f = 0, factors = 1 + pick(3); f < factors; ++f) term *= vars[pick(vars.size())];
      e += term;
    }
    return e;
  };
  m.set_objective(random_expression());
  for (std::size_t c = 0, constraints = pick(4); c < constraints; ++c) {
    const tessaro_types::Comparator cmp[] = {tessaro_types::Comparator::Eq, tessaro_types::Comparator::Le,
                                             tessaro_types::Comparator::Ge};
    m.constraints().add_constraint(Constraint(random_expression(), unit(rng), cmp[pick(3)]), "k" + std::to_string(c));
  }
  return m;
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const Model m = random_model(std::stoull(argv[i]));
    // Two digits per byte, so 5 prints as 05 and the hex splits back into bytes.
    for (std::uint8_t byte : tessaro_hashing::encode_hash_model(m)) std::printf("%02x", byte);
    std::printf(" %llu\n", static_cast<unsigned long long>(tessaro_hashing::hash_model(m)));
  }
  return 0;
}

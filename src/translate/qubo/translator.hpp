// The QUBO translator: dense QUBO matrices into unconstrained minimising models and back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "types/enums.hpp"

namespace tessaro_translate::qubo {

// A model as a QUBO matrix: the diagonal holds the linear coefficients, each quadratic
// coefficient is split in halves over its two symmetric cells.
struct Qubo {
  std::string name;
  std::vector<double> matrix;  // size * size, row-major; cell (i, j) at i * size + j
  std::vector<std::string> variable_names;  // the environment's variables in order: row and column i
  std::size_t size = 0;
  double offset = 0.0;  // the objective's constant
  tessaro_types::Vtype vtype = tessaro_types::Vtype::Binary;

  friend bool operator==(const Qubo&, const Qubo&) = default;
};

// Refuses, in this order, a model whose objective has a higher-order term (ModelNotQuadratic, also
// when such biases cancel in sum), that has constraints (ModelNotUnconstrained) or that maximises
// (ModelSenseNotMinimize): the form that QUBO matrices and binary quadratic models share.
void check_unconstrained_quadratic_minimization(const tessaro_core::Model& model);

// Refuses InvertedBinary as the type of the variables a translator creates (Vtype "unexpected
// Vtype: InvertedBinary ..."): an inverted binary variable is made from its partner, and one made
// on its own has none.
void check_creatable_vtype(tessaro_types::Vtype vtype);

struct QuboTranslator {
  // A new minimising model on an environment of its own ("unnamed" without a name) with n
  // variables of `vtype` (Binary without one) named "x_0" .. or as given, and the objective
  // `Expression::from_dense_quadratic` of the matrix and the offset. `check_creatable_vtype`
  // first, then VariableNames for a wrong number of names; the core's errors (a repeated or
  // invalid name) pass through.
  static tessaro_core::Model translate(std::vector<double> matrix, std::size_t n, std::optional<double> offset,
                                       std::optional<std::vector<std::string>> names,
                                       std::optional<std::string> name, std::optional<tessaro_types::Vtype> vtype);
  // The QUBO of an unconstrained, minimising, quadratic model over binary or spin variables.
  // Checked in this order: `check_unconstrained_quadratic_minimization`, then Vtype over the types
  // of the variables the objective's terms use, inverted binaries included. The matrix covers every
  // variable of the environment; std::bad_alloc when it cannot be held.
  static Qubo back_translate(const tessaro_core::Model& model);
};

}  // namespace tessaro_translate::qubo

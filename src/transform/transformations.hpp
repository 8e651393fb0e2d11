// The built-in transformations, one row each, in ascending order of their identifiers: the order
// in which their backward callbacks are registered. A new transformation joins the list at the
// place of its identifier (transform/frame.hpp says what else it declares).
#pragma once

#include "transform/frame.hpp"
#include "transform/transformation/binary_spin/pass.hpp"
#include "transform/transformation/change_sense/pass.hpp"
#include "transform/transformation/eq_constr_to_quad_pen/pass.hpp"
#include "transform/transformation/ge_to_le/pass.hpp"
#include "transform/transformation/integer_to_binary/pass.hpp"
#include "transform/transformation/le_to_eq/pass.hpp"
#include "transform/transformation/reduce_inverted_bin/pass.hpp"

namespace tessaro_transform::transformation {

using Transformations =
    TransformationList<binary_spin::BinarySpinPass, change_sense::ChangeSensePass,
                       eq_constr_to_quad_pen::EqualityConstraintsToQuadraticPenaltyPass,
                       ge_to_le::GeToLeConstraintsPass, integer_to_binary::IntegerToBinaryPass,
                       le_to_eq::LeToEqConstraintsPass, reduce_inverted_bin::ReduceInvertedBinaryPass>;

}  // namespace tessaro_transform::transformation

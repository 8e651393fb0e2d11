// The expression message of layout 1, read and never written: the fields of layout 0 under the
// same numbers, and a sparse form of the linear terms chosen by `is_new`.
#pragma once

#include <cstdint>
#include <span>

#include "core/expression.hpp"
#include "serializer/versions/v0/expression.hpp"
#include "serializer/wire/message.hpp"

namespace tessaro_serializer::versions::v1 {

// Field 4 is `linear_values` here, held in `linear`.
struct SerExpression : v0::ExpressionViews {
  bool is_new = false;                        // true: the linear terms are (linear_indices, linear_values) pairs
  std::vector<std::uint32_t> linear_indices;  // the sparse form's ids

  using Layout = wire::message<
      "SerExpression", wire::field<19, "is_new", &SerExpression::is_new>,
      wire::field<1, "num_variables", &SerExpression::num_variables>, wire::field<2, "active", &SerExpression::active>,
      wire::field<3, "offset", &SerExpression::offset>,
      wire::field<4, "linear_values", &SerExpression::linear>,
      wire::field<14, "linear_indices", &SerExpression::linear_indices>,
      wire::field<5, "quad_size", &SerExpression::quad_size>,
      wire::field<6, "quad_neighborhood_indices", &SerExpression::quad_neighborhood_indices>,
      wire::field<7, "quad_neighborhoods", &SerExpression::quad_neighborhoods>,
      wire::field<8, "quad_neighborhoods_values", &SerExpression::quad_neighborhoods_values>,
      wire::field<9, "quad_neighborhoods_len", &SerExpression::quad_neighborhoods_len>,
      wire::field<10, "ho_size", &SerExpression::ho_size>, wire::field<11, "ho_values", &SerExpression::ho_values>,
      wire::field<12, "ho_indices", &SerExpression::ho_indices>, wire::field<13, "ho_lens", &SerExpression::ho_lens>>;

  void clear() { *this = SerExpression{}; }

  // As the reader of layout 0, with the linear terms in the form `is_new` says.
  static tessaro_core::Expression decode_from_bytes(std::span<const std::uint8_t> bytes, tessaro_core::ArcEnv env);
  tessaro_core::Expression extract(tessaro_core::ArcEnv env) const;
};

}  // namespace tessaro_serializer::versions::v1

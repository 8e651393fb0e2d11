/*
 * Turns a layout 1 expression message into an expression over the given environment, sharing the
 * layout 0 readers for every kind of term.
 */
#include "serializer/versions/v1/expression.hpp"

#include "serializer/encode.hpp"
#include "serializer/versions/v0/expression.hpp"

namespace tessaro_serializer::versions::v1 {

using tessaro_core::ArcEnv;
using tessaro_core::Expression;
using tessaro_core::term::Linear;

Expression SerExpression::decode_from_bytes(std::span<const std::uint8_t> bytes, ArcEnv env) {
  return parse_message<SerExpression>(bytes).extract(std::move(env));
}

Expression SerExpression::extract(ArcEnv env) const {
  // In the sparse form `linear` pairs with `linear_indices`; in the dense form it is read with
  // `active` and `linear_indices` is ignored. `is_new` starts false, so dense is the default.
  Linear linear_store = is_new ? v0::read_sparse_linear(linear_indices, linear) : v0::read_dense_linear(active, linear);
  auto quadratic = v0::read_quadratic(quad_size, quad_neighborhood_indices, quad_neighborhoods,
                                      quad_neighborhoods_values, quad_neighborhoods_len);
  auto higher_order = v0::read_higher_order(ho_size, ho_values, ho_indices, ho_lens);
  return Expression(std::move(env), offset, std::move(linear_store), std::move(quadratic), std::move(higher_order));
}

}  // namespace tessaro_serializer::versions::v1

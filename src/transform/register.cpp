/*
 * Both entry points end in the `Transformations` list, which alone decides what is registered.
 */
#include "transform/register.hpp"

#include "transform/transformations.hpp"

namespace tessaro_transform {

void register_backward() { transformation::register_backward(); }

namespace transformation {

void register_backward() { Transformations::register_backward(); }

}  // namespace transformation

}  // namespace tessaro_transform

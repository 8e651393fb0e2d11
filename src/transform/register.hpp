// The start-up registration of the built-in transformations' backward callbacks.
#pragma once

namespace tessaro_transform {

// Registers the backward callback of every built-in transformation under its pass identifier, in
// ascending order of the identifiers; an identifier registered before gets the callback anew.
void register_backward();

namespace transformation {

// The same registrations, in the same order.
void register_backward();

}  // namespace transformation

}  // namespace tessaro_transform

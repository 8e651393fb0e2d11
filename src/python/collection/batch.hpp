// Adding many constraints at once: `add_constraints` and `+=` of a collection and
// `PyModel.add_constraints` share it.
//
// A batch is made from the arguments before the target is locked: the forms and counts are
// checked, the elements of an array are converted, and a collection operand is copied. Only then is
// the target write-locked and the batch added, each constraint copied under its own read lock.
// A collection operand that stands behind the target's own lock (two views of one model) is thus
// read before the write lock is taken, never while it is held.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "python/args/collection.hpp"
#include "python/collection/collection.hpp"

namespace tessaro_python::collection {

// Adds the batch of `constraints` named by `names` to `target` in order and returns the keys used.
// The refusal of a names sequence with a collection or with named items, of counts that differ,
// and of an array element that is no constraint comes before anything is added; then the first
// failing addition ends the batch with its error, and earlier additions stay.
std::vector<std::string> add_constraints(CollectionContent& target, args::ConstraintsIn::Payload constraints,
                                         std::optional<args::NameIn::Payload> names);

}  // namespace tessaro_python::collection

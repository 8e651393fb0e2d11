// Adding constraints, one or many at once: the collection members and `+=`, the members of a
// model's constraints view, and `PyModel.add_constraint` and `PyModel.add_constraints` share it.
//
// Everything that can fail before a change is done before the target is write-locked: a batch's
// forms and counts are checked, the elements of an array converted, every constraint copied under
// its own read lock (a collection operand under its lock, so one that stands behind the target's
// own lock, two views of one model, is read before the write lock is taken, never while it is
// held), and every copy checked against the target's environment (a model's constraints take only
// constraints on the model's environment). Only then is the target write-locked and the copies
// added.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "python/args/collection.hpp"
#include "python/collection/collection.hpp"

namespace tessaro_python::collection {

// Adds a copy of `constraint` to `target` under `name` (none: its automatic or own name) and
// returns the key used; DifferentEnvironments or the collection's errors, and nothing changes.
std::string add_constraint(CollectionContent& target, const ConstraintCell& constraint, std::optional<std::string> name);

// Adds the batch of `constraints` named by `names` to `target` in order and returns the keys used.
// The refusal of a names sequence with a collection or with named items, of counts that differ,
// of an array element that is no constraint, and of a constraint of another environment comes
// before anything is added; then the first failing addition ends the batch with its error, and
// earlier additions stay.
std::vector<std::string> add_constraints(CollectionContent& target, args::ConstraintsIn::Payload constraints,
                                         std::optional<args::NameIn::Payload> names);

}  // namespace tessaro_python::collection

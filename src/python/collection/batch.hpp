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
#include <variant>
#include <vector>

#include "python/args/collection.hpp"
#include "python/collection/collection.hpp"

namespace tessaro_python::collection {

// One constraint of a batch and the name it is added under (none: its automatic or own name).
struct BatchItem {
  std::variant<ConstraintCell, tessaro_core::Constraint> constraint;
  std::optional<std::string> name;
};
using Batch = std::vector<BatchItem>;

// The batch of `constraints` named by `names`. Throws the refusal of a names sequence with a
// collection or with named items, of counts that differ, and of an array element that is no
// constraint; nothing has been added anywhere then.
Batch make_batch(args::ConstraintsIn::Payload constraints, std::optional<args::NameIn::Payload> names);

// The batch of the parameters `constraints` and `name` of `add_constraints`, converted in that
// order (a conversion error names its parameter) and made as above; empty with the error set when
// an argument does not convert.
std::optional<Batch> batch_arguments(PyObject* constraints, PyObject* name);

// Adds the batch in order to `target`, which the caller holds write-locked, and returns the keys
// used. The first failing addition ends the batch with its error; earlier additions stay.
std::vector<std::string> add_batch(ConstraintCollection& target, Batch batch);

}  // namespace tessaro_python::collection

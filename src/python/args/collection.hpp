// The arguments that stand for constraint collections and for batches of constraints.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>

#include "python/args/adapter.hpp"
#include "python/args/arg_union.hpp"
#include "python/args/constraint.hpp"
#include "python/args/elementary.hpp"
#include "python/collection/collection.hpp"
#include "python/frame/py_ref.hpp"
#include "python/numpy/numpy.hpp"

namespace tessaro_python::args {

// A collection argument: yields a new handle to the collection's content (the same cell or the
// same model, no copy, no lock).
using PyColArg = Adapter<collection::PyConstraintCollection, "_cc", "Expected (Py)ConstraintCollection">;

// One or several names.
using NameIn = ArgUnion<"NameIn", Alt<"S", Str>, Alt<"SV", Seq<Str>>>;

// A constraint with or without a name: (name, constraint), (constraint, name) or a constraint.
using MaybeNamedVariants = ArgUnion<"MaybeNamedVariants", Alt<"NamedA", Pair<Str, PyCArg>>,
                                    Alt<"NamedB", Pair<PyCArg, Str>>, Alt<"Not", PyCArg>>;

// The constraints of a batch: a one-dimensional array of objects (any stride), a collection object itself (not a holder of one), a
// sequence of constraints, or a sequence of named and unnamed constraints.
struct ConstraintsIn {
  using Union = ArgUnion<"ConstraintsIn", Alt<"CA", numpy::ObjectArray1>, Alt<"CC", Instance<collection::PyConstraintCollection>>,
                         Alt<"CV", Seq<PyCArg>>, Alt<"NCV", Seq<MaybeNamedVariants>>>;
  using Payload = Union::Payload;
  enum : std::size_t { kArray, kCollection, kConstraints, kNamedItems };

  static bool extract(PyObject* object, std::optional<Payload>& out) { return Union::extract(object, out); }
};

// The operand of a collection's `+=`: a constraint, (constraint, name), or a batch.
struct CollectionOperand {
  using Union = ArgUnion<"Other", Alt<"Constr", PyCArg>, Alt<"Tuple", Pair<PyCArg, Str>>, Alt<"Multi", ConstraintsIn>>;
  using Payload = Union::Payload;
  enum : std::size_t { kConstraint, kNamed, kBatch };

  static bool extract(PyObject* object, std::optional<Payload>& out) { return Union::extract(object, out); }
  static bool match(PyObject* object, std::optional<Payload>& out) { return Union::match(object, out); }
};

}  // namespace tessaro_python::args

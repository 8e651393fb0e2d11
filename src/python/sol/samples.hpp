// The `samples` argument of the solution constructor: a sequence (not a str) of dicts, each
// mapping variable keys (`args::VarKey`) to numbers.
//
// It is read in one pass into flat lists. Each distinct key object is converted once (and kept
// alive, so that its identity stays its own for the call); every entry keeps the number of its key
// and its value. Nothing is hashed but object identities, and no map is made per sample.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "python/args/var_key.hpp"
#include "python/frame/py_ref.hpp"

namespace tessaro_python::sol {

struct SampleTable {
  // The distinct key objects by first appearance, converted, and the objects themselves.
  std::vector<args::VarKey::Payload> keys;
  std::vector<frame::PyRef> key_objects;
  // Sample i holds the entries from starts[i] to starts[i + 1], in its dict's order.
  std::vector<std::size_t> starts{0};
  std::vector<std::uint32_t> entry_keys;
  std::vector<double> entry_values;

  std::size_t num_samples() const noexcept { return starts.size() - 1; }
  std::size_t num_entries(std::size_t sample) const noexcept { return starts[sample + 1] - starts[sample]; }
};

struct SamplesArg {
  using Payload = SampleTable;
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

}  // namespace tessaro_python::sol

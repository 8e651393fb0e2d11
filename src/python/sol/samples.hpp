// The `samples` argument of the solution constructor and the `data` of `PySolution.from_dicts`: a
// sequence (not a str) of mappings (a dict, or any other collections.abc.Mapping, read by a copy of
// its items), each of variable keys (`args::VarKey`) to numbers; and the one mapping of
// `PySolution.from_dict`.
//
// It is read in one pass. Each distinct key is converted once: a str by its text, any other key
// object by its identity (kept alive, so that its identity stays its own for the call). The values
// go straight into one list per key, in sample order; the entries keep only the number of their
// key, so that the order of the samples and of their entries can be checked and replayed, and a
// sample whose keys come in the previous sample's order keeps nothing more. No map is made per
// sample.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "python/args/var_key.hpp"
#include "python/frame/py_ref.hpp"

namespace tessaro_python::sol {

struct SampleKey {
  args::VarKey::Payload key;
  frame::PyRef object;         // the first object met of this key
  std::vector<double> values;  // the key's values, sample by sample
};

struct SampleTable {
  // The distinct keys by first appearance.
  std::vector<SampleKey> keys;
  // Sample i's entries, in its dict's order, are the key numbers from samples[i].first to
  // samples[i].second in `entry_keys` (the value of an entry is its key's next one). A sample whose
  // keys come in the same order as the previous sample's shares its range.
  std::vector<std::pair<std::size_t, std::size_t>> samples;
  std::vector<std::uint32_t> entry_keys;

  std::size_t num_samples() const noexcept { return samples.size(); }
  std::size_t num_entries(std::size_t sample) const noexcept {
    return samples[sample].second - samples[sample].first;
  }
};

struct SamplesArg {
  using Payload = SampleTable;
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

// One mapping, read as the table of one sample.
struct SampleArg {
  using Payload = SampleTable;
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

}  // namespace tessaro_python::sol

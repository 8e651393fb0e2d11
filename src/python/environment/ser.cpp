// An environment to bytes and back: `encode`, `serialize`, `decode`, `deserialize`. A decoded
// environment is always new, with a fresh id, whatever the bytes held.
#include "python/args/ser.hpp"
#include "python/classes.hpp"
#include "python/environment/environment.hpp"
#include "serializer/encodables.hpp"

namespace tessaro_python::environment {
namespace {

using tessaro_core::ArcEnv;

ArcEnv decode(PyObject*, args::BytesView::Payload data) { return args::read_environment(data); }

struct Docs {
  static constexpr frame::FixedString encode =
      "Serialize the environment into a compact binary format.\n\nThis is the preferred method for persisting an "
      "environment's state.\n\nParameters\n----------\ncompress : bool, optional\n    Whether to compress the binary "
      "output. Default is `True`.\nlevel : int, optional\n    Compression level (e.g., from 0 to 9). Default is "
      "`3`.\n\nReturns\n-------\nbytes\n    Encoded binary representation of the environment.\n\nRaises\n------\n"
      "IOError\n    If serialization fails.";
  static constexpr frame::FixedString serialize = "Alias for `encode()`.\n\nSee `encode()` for full usage details.";
  static constexpr frame::FixedString decode = "";
  static constexpr frame::FixedString deserialize = "Alias for `decode()`.\n\nSee `decode()` for full usage details.";
};

// Written under the environment's read lock.
const args::ByteMembers<PyEnvironment, Docs, &args::encode_read<&tessaro_serializer::encode_environment_into, ArcEnv>,
                        &decode, args::BytesView>
    ser_block;

}  // namespace
}  // namespace tessaro_python::environment

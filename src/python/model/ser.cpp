// A model to bytes and back: `encode`, `serialize`, `decode`, `deserialize`. The bytes hold the
// objective, the constraints, the environment, the name and the sense; never the metadata. A
// decoded model is always a new model on a new environment, with empty metadata.
#include "python/args/ser.hpp"
#include "python/classes.hpp"
#include "python/model/model.hpp"
#include "serializer/encodables.hpp"

namespace tessaro_python::model {
namespace {

// Written under the model's read lock.
frame::PyRef encode(const ModelContent& content, args::Compress compress, args::Level level) {
  return args::encode_bytes(compress, level, [&](auto& output, auto c, auto l) {
    tessaro_serializer::encode_model_into(output, *content.cell.read(), c, l);
  });
}

ModelContent decode(PyObject*, args::BytesView::Payload data) {
  return content_of(tessaro_serializer::decode_model(args::read_container(data)));
}

struct Docs {
  static constexpr frame::FixedString encode =
      "Serialize the model into a compact binary format.\n\nParameters\n----------\ncompress : bool, optional\n"
      "    Whether to compress the binary output. Default is True.\nlevel : int, optional\n    Compression level "
      "(0–9). Default is 3.\n\nReturns\n-------\nbytes\n    Encoded model representation.\n\nRaises\n------\n"
      "IOError\n    If serialization fails.";
  static constexpr frame::FixedString serialize = "Alias for `encode()`.\n\nSee `encode()` for full documentation.";
  static constexpr frame::FixedString decode =
      "Reconstruct a model from encoded bytes.\n\nParameters\n----------\ndata : bytes\n    Binary blob returned "
      "by `encode()`.\n\nReturns\n-------\nModel\n    Deserialized model object.\n\nRaises\n------\nDecodeError\n"
      "    If decoding fails due to corruption or incompatibility.";
  static constexpr frame::FixedString deserialize = "Alias for `decode()`.\n\nSee `decode()` for full documentation.";
};

const args::ByteMembers<PyModel, Docs, &encode, &decode, args::BytesView> ser_block;

}  // namespace
}  // namespace tessaro_python::model

// An expression to bytes and back: `encode`, `serialize`, `decode`, `deserialize`. A view writes
// the model's objective as an ordinary expression; a decoded expression is always a plain
// `PyExpression` in a cell of its own, whatever class `decode` is called on.
#include "python/args/ser.hpp"
#include "python/classes.hpp"
#include "python/expression/expression.hpp"
#include "serializer/encodables.hpp"

namespace tessaro_python::expression {
namespace {

struct Docs {
  static constexpr frame::FixedString encode =
      "Serialize the expression into a compact binary format.\n\nParameters\n----------\ncompress : bool, optional\n"
      "    Whether to compress the data. Default is True.\nlevel : int, optional\n    Compression level (0–9). "
      "Default is 3.\n\nReturns\n-------\nbytes\n    Encoded representation of the expression.\n\nRaises\n------\n"
      "IOError\n    If serialization fails.";
  static constexpr frame::FixedString serialize = "Alias for `encode()`.\n\nSee `encode()` for full documentation.";
  static constexpr frame::FixedString decode =
      "Reconstruct an expression from encoded bytes.\n\nParameters\n----------\ndata : bytes\n    Binary blob "
      "returned by `encode()`.\n\nReturns\n-------\nExpression\n    Deserialized expression object.\n\nRaises\n"
      "------\nDecodeError\n    If decoding fails due to corruption or incompatibility.";
  static constexpr frame::FixedString deserialize = "Alias for `decode()`.\n\nSee `decode()` for full documentation.";
};

// Written settled, under the content's shared lock.
frame::PyRef encode(const ExprContent& content, args::Compress compress, args::Level level) {
  return args::encode_bytes(compress, level, [&](auto& output, auto c, auto l) {
    tessaro_serializer::encode_expression_into(output, *content.access<Use::Read>(), c, l);
  });
}

// Read against the environment given, whose errors are raised before `data` is read.
const args::ByteMembers<PyExpression, Docs, &encode,
                        &args::decode_on<ExprContent, &tessaro_serializer::decode_expression>, args::BytesView,
                        args::DecodeEnvData>
    ser_block;

}  // namespace
}  // namespace tessaro_python::expression

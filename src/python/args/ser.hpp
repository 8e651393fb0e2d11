// The byte members of every class that travels as bytes (`encode`, `serialize`, `decode`,
// `deserialize`): their arguments, the two roads between a library object and Python bytes, and
// the block that declares the four members of a class.
//
//   ArcEnv decode(PyObject*, args::BytesView::Payload data) { return args::read_environment(data); }
//
//   struct Docs {  // each member's docstring, "" for none
//     static constexpr frame::FixedString encode = "Serialize the environment ...", serialize = ...;
//   };
//   const args::ByteMembers<PyEnvironment, Docs, &args::encode_read<&encode_environment_into, ArcEnv>, &decode,
//                           args::BytesView> ser_block;
//
// A type read against an environment takes `&args::decode_on<Content, &decode_expression>` as its
// `Decode` and `args::BytesView, args::DecodeEnvData` as its arguments.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/environment.hpp"
#include "python/args/arg_union.hpp"
#include "python/args/env.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/py_ref.hpp"
#include "serializer/compress.hpp"
#include "serializer/versionize.hpp"

namespace tessaro_python::args {

// `compress`: a Python bool or a NumPy boolean scalar, never an int; None stores the payload
// uncompressed (the empty payload).
struct CompressArg {
  using Payload = std::optional<bool>;
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

// `level`: an int within the signed 32-bit range, handed to the compressor unchanged; None is the
// default level (the empty payload). An int out of range raises OverflowError.
struct LevelArg {
  using Payload = std::optional<std::int32_t>;
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

// `data`: a bytes object (or an instance of a subclass), viewed for the call: nothing is copied,
// and the view is valid while the argument lives. A bytearray or memoryview is refused.
struct BytesView {
  using Payload = std::span<const std::uint8_t>;
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

// The environment that serialised data is read against: an environment, or the bytes of an
// encoded environment.
using DecodeEnvData = ArgUnion<"DecodeEnvData", Alt<"Env", PyEnvArg>, Alt<"Bytes", BytesView>>;

// The two arguments as an `encode` member receives them: left out, `compress` is True and
// `level` the default.
using Compress = std::optional<CompressArg::Payload>;
using Level = std::optional<LevelArg::Payload>;

// A new bytes object holding `bytes`; null with the error set when it cannot be made.
frame::PyRef to_bytes_object(const tessaro_serializer::Bytes& bytes);

// The output whose place is the memory of a new bytes object, so that a container is written once,
// where Python receives it. Making the object (and releasing it when the writer fails) runs no
// Python code (a bytes object is not tracked by the garbage collector), so that it may happen
// under the library's locks. MemoryError when the object cannot be made.
class BytesObjectOutput final : public tessaro_serializer::ContainerOutput {
 public:
  std::span<std::uint8_t> place(std::size_t size) override;
  frame::PyRef take() && { return std::move(object_); }

 private:
  frame::PyRef object_;
};

// The `encode` road: a new bytes object holding what `write(output, compress, level)` writes into
// its output, the library's writer for the library's three-way `compress` and optional `level`.
template <class Write>
frame::PyRef encode_bytes(Compress compress, Level level, Write&& write) {
  BytesObjectOutput output;
  std::forward<Write>(write)(static_cast<tessaro_serializer::ContainerOutput&>(output), compress.value_or(true),
                             level.value_or(std::nullopt));
  return std::move(output).take();
}

// The `encode` of a content that `read()` gives shared access to: `Write(output,
// *content.read(), compress, level)`.
template <auto Write, class Content>
frame::PyRef encode_read(const Content& content, Compress compress, Level level) {
  return encode_bytes(compress, level, [&](auto& output, auto c, auto l) { Write(output, *content.read(), c, l); });
}

// The container in `data` after both envelopes: its version read and its payload decompressed,
// ready for a type's reader. A payload that does not decompress raises OSError with the
// decompressor's message; a version of 2 or more is the fault "unkown version".
tessaro_serializer::Versioned read_container(std::span<const std::uint8_t> data);

// A new environment read from the bytes of an encoded environment.
tessaro_core::ArcEnv read_environment(std::span<const std::uint8_t> data);

// The environment that `env` stands for: the environment given (shared, not copied), or a new one
// read from the bytes given, whose errors are raised here.
tessaro_core::ArcEnv environment_of(DecodeEnvData::Payload env);

// The `decode` of a type read against an environment: the environment first (its errors are raised
// before `data` is read), then `Content(Read(container, environment))`.
template <class Content, auto Read>
Content decode_on(PyObject*, BytesView::Payload data, DecodeEnvData::Payload env) {
  tessaro_core::ArcEnv on = environment_of(std::move(env));
  return Content(Read(read_container(data), std::move(on)));
}

namespace detail {

template <class... DecodeArgs>
struct DecodeTexts;
template <>
struct DecodeTexts<BytesView> {
  static constexpr frame::FixedString decode = "decode($cls, data)";
  static constexpr frame::FixedString deserialize = "deserialize($cls, data)";
};
template <>
struct DecodeTexts<BytesView, DecodeEnvData> {
  static constexpr frame::FixedString decode = "decode($cls, data, env)";
  static constexpr frame::FixedString deserialize = "deserialize($cls, data, env)";
};

}  // namespace detail

// The four byte members of class `D`: `encode` and its alias `serialize` run `Encode(content,
// compress, level)`; `decode` and its alias `deserialize` are class methods that run
// `Decode(cls, data)`, or `Decode(cls, data, env)` for a type read against an environment.
template <class D, class Docs, auto Encode, auto Decode, class... DecodeArgs>
using ByteMembers = frame::Block<
    D,
    frame::DocumentedMethod<"encode($self, compress=True, level=3)", Docs::encode, Encode, CompressArg, LevelArg>,
    frame::DocumentedMethod<"serialize($self, compress=True, level=3)", Docs::serialize, Encode, CompressArg,
                            LevelArg>,
    frame::DocumentedMethod<detail::DecodeTexts<DecodeArgs...>::decode, Docs::decode, Decode, DecodeArgs...>,
    frame::DocumentedMethod<detail::DecodeTexts<DecodeArgs...>::deserialize, Docs::deserialize, Decode,
                            DecodeArgs...>>;

}  // namespace tessaro_python::args

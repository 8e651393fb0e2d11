// The compression envelope: the payload, zstd-compressed or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "serializer/versionize.hpp"
#include "serializer/wire/message.hpp"

namespace tessaro_error {
class TessaroError;
}

namespace tessaro_serializer {

// The zstd level used when the caller gives none.
inline constexpr std::int32_t kDefaultCompressionLevel = 3;

// The most content compressed data may hold, all frames together: 2 GiB, more than any protobuf
// message can be, so no writer of these containers makes more. Decompression refuses data that
// declares or produces more before that memory is taken, and compression refuses a larger payload,
// so that nothing is written that could not be read back.
inline constexpr std::size_t kMaxContentSize = std::size_t{1} << 31;

// The bounds of decompression: the content limit, and the output size up to which the output
// grows in place as it is produced. Content that grows past `in_place` is counted to its end
// without being kept (refused at once past `content`) and then decompressed a second time into a
// buffer of its exact size, so that refused data takes no more than `in_place` bytes of output.
// Where the frames' blocks bound the content (zstd's decompression bound: the sizes of raw and RLE
// blocks, 128 KiB for each compressed one) within `content`, it cannot be refused for its size: it
// is decompressed at once into a block of that bound, reserved as address space, its pages taken as
// the content is written (frames that streaming would refuse, for a window past zstd's default
// limit or a failure, are streamed as above, which reports them). When no block of the bound can be
// had (a limit on the address space), the content is streamed, kept in place up to the bound, its
// output growing as it is produced: nothing of the bound is reserved, so content that fits is
// decoded however large its bound. Where the bound passes `content`, `in_place` is 0 and the
// content is counted from the start.
// The decompressor's window comes on top of that, for refused data too: as large as the frame
// asks, up to zstd's default limit of 128 MiB (a smaller bound would set ZSTD_d_windowLogMax).
// Content within the limit is kept whole while its message is read; the readers keep the
// message's lists within what its other fields allow (wire::Room).
struct ContentLimits {
  std::size_t content = kMaxContentSize;
  std::size_t in_place = std::size_t{64} << 20;
};

// The field list of the middle message, over owned or viewed data.
template <class M>
using CompressedFields =
    wire::message<"SerCompressed", wire::field<1, "compressed", &M::compressed>, wire::field<2, "data", &M::data>>;

// The middle message of every serialised object.
struct SerCompressed {
  bool compressed = false;  // `data` is a zstd stream
  Bytes data;               // the payload, or its compression

  using Layout = CompressedFields<SerCompressed>;
};

// The decompressor's input/output failure: "incomplete frame" when the data ends inside a frame
// (or is empty), zstd's own text otherwise. It is not a TessaroError: the Python decode methods
// raise it as OSError, and the readers of pass artifacts turn it into Compression
// (compression_error), each right where it calls decompress_versioned. It is no std::exception
// either, so that no `catch (const std::exception&)` on its way takes it for a fault. Converting
// it where it surfaces rather than in the binding's trampoline is deliberate: the panic guard runs
// before the trampoline and would turn any exception it does not know into an internal panic, and
// the guard sits below the serializer, where this type cannot be named.
class IoError {
 public:
  explicit IoError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// TessaroError Compression carrying the decompressor's message.
tessaro_error::TessaroError compression_error(const IoError& error);

// The bytes of SerCompressed around `payload`: compressed into one zstd frame at `level` (3 when
// absent, otherwise passed to zstd unchanged) when `compress` is true, stored as it is when
// `compress` is false or absent. A compressor failure is TessaroError Compression, and so is a
// payload to compress of more than `limit` bytes ("content exceeds the limit of {limit} bytes").
Bytes compress_bytes(Bytes payload, std::optional<bool> compress, std::optional<std::int32_t> level,
                     std::size_t limit = kMaxContentSize);

Bytes compressed_to_bytes(const SerCompressed& message);

// Where a container is written: asked once, as soon as the container's exact size is known, for
// that many bytes of memory, which the writer then fills whole. Should the writer fail after
// asking, the memory stays with the output, which releases it: no half-written container reaches
// anyone.
class ContainerOutput {
 public:
  virtual std::span<std::uint8_t> place(std::size_t size) = 0;

 protected:
  ContainerOutput() = default;
  ~ContainerOutput() = default;
};

// The output of the callers that want the container as Bytes.
class BytesOutput final : public ContainerOutput {
 public:
  std::span<std::uint8_t> place(std::size_t size) override;
  Bytes take() && { return std::move(bytes_); }

 private:
  Bytes bytes_;
};

// The container that `write(output)` writes into its output, as Bytes.
template <class Write>
Bytes bytes_written(Write&& write) {
  BytesOutput output;
  std::forward<Write>(write)(static_cast<ContainerOutput&>(output));
  return std::move(output).take();
}

// The container that an encoder `Into(output, object, compress, level)` writes, as Bytes.
template <auto Into, class Object>
Bytes encoded_bytes(const Object& object, std::optional<bool> compress, std::optional<std::int32_t> level) {
  return bytes_written([&](ContainerOutput& output) { Into(output, object, compress, level); });
}

// The container of a payload of `payload_size` bytes stored uncompressed, which `write_payload`
// writes into its place in `output`: the bytes versioned_to_bytes(version, compress_bytes(payload,
// false, _)) gives, written once.
void uncompressed_container(ContainerOutput& output, std::uint32_t version, std::size_t payload_size,
                            const std::function<void(wire::SpanSink&)>& write_payload);

// One zstd frame of a payload handed over in pieces, as a writer's sink: the bytes gather in a
// piece (of up to 128 KiB) that goes to the compressor whenever it fills (a large write goes on its
// own), so that the payload is never held whole. Every piece goes in with ZSTD_e_continue and an
// empty ZSTD_e_end closes the frame: its header then declares no content size, and the frame is
// the same byte for byte however the payload is cut into pieces.
class FrameSink {
 public:
  // The frame is written after `head_room` bytes left for the caller (see `finish`); its buffers
  // start at the size of a payload of `expected` bytes, up to 128 KiB.
  FrameSink(std::int32_t level, std::size_t head_room, std::size_t expected);
  ~FrameSink();
  FrameSink(const FrameSink&) = delete;
  FrameSink& operator=(const FrameSink&) = delete;

  void write(const void* data, std::size_t size);
  void zeros(std::size_t size);

  // Ends the frame: `head_room` bytes of zeros, then the frame. A compressor failure is
  // TessaroError Compression.
  Bytes finish() &&;

 private:
  struct Stream;
  void flush_piece();

  std::unique_ptr<Stream> stream_;
};

// The container of a payload of `payload_size` bytes, compressed into one zstd frame at `level`
// (3 when absent) as `write_payload` writes it, into `output`: the bytes
// versioned_to_bytes(version, compress_bytes(payload, true, level, limit)) gives, without the
// payload held whole. A payload of more than `limit` bytes is refused as compress_bytes refuses it,
// before anything is written or placed.
void compressed_container(ContainerOutput& output, std::uint32_t version, std::size_t payload_size,
                          std::optional<std::int32_t> level, const std::function<void(FrameSink&)>& write_payload,
                          std::size_t limit = kMaxContentSize);
inline Bytes compressed_container(std::uint32_t version, std::size_t payload_size, std::optional<std::int32_t> level,
                                  const std::function<void(FrameSink&)>& write_payload,
                                  std::size_t limit = kMaxContentSize) {
  return bytes_written(
      [&](ContainerOutput& output) { compressed_container(output, version, payload_size, level, write_payload, limit); });
}

// The container of `message`, as versioned_to_bytes(version, compress_bytes(wire::encode(message),
// compress, level)) gives it, into `output`; the message is written straight into its place, or
// into its compressor.
template <wire::MessageType M>
void write_container(ContainerOutput& output, std::uint32_t version, const M& message, std::optional<bool> compress,
                     std::optional<std::int32_t> level) {
  if (compress.value_or(false)) {
    compressed_container(output, version, wire::encoded_len(message), level,
                         [&](FrameSink& sink) { wire::write_to(sink, message); });
  } else {
    uncompressed_container(output, version, wire::encoded_len(message),
                           [&](wire::SpanSink& sink) { wire::write_to(sink, message); });
  }
}

template <wire::MessageType M>
Bytes container_bytes(std::uint32_t version, const M& message, std::optional<bool> compress,
                      std::optional<std::int32_t> level) {
  return bytes_written([&](ContainerOutput& output) { write_container(output, version, message, compress, level); });
}

// Throws wire::DecodeError.
SerCompressed compressed_from_bytes(std::span<const std::uint8_t> input);

// Reads the compression envelope of `container`'s data and returns the container holding the
// payload (an uncompressed one moved to the front of the data's own buffer). Data that is not a
// SerCompressed is the payload itself. A compressed payload is
// decompressed frame after frame, the outputs joined; a failure throws IoError, among them
// "content exceeds the limit of {limit} bytes" for frames that declare or produce more than
// `limits.content` bytes together.
Versioned decompress_versioned(Versioned container, const ContentLimits& limits = {});

}  // namespace tessaro_serializer

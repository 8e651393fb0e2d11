#include "serializer/compress.hpp"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "error/error.hpp"
#include "error/fault.hpp"

namespace tessaro_serializer {
namespace {

constexpr std::size_t kCompressChunk = 32 * 1024;

void check_compressor(std::size_t code) {
  if (ZSTD_isError(code)) {
    throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Compression, ZSTD_getErrorName(code));
  }
}

// One frame through the streaming compressor: the whole payload, then the end of the frame.
Bytes zstd_compress(std::span<const std::uint8_t> payload, int level) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> ctx(ZSTD_createCCtx(), &ZSTD_freeCCtx);
  if (!ctx) throw std::bad_alloc();
  check_compressor(ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, level));

  Bytes frame;
  auto chunk = std::make_unique<std::uint8_t[]>(kCompressChunk);
  ZSTD_inBuffer in{payload.data(), payload.size(), 0};
  auto run = [&](ZSTD_EndDirective mode) {
    std::size_t left = 0;
    do {
      ZSTD_outBuffer out{chunk.get(), kCompressChunk, 0};
      left = ZSTD_compressStream2(ctx.get(), &out, &in, mode);
      check_compressor(left);
      frame.insert(frame.end(), chunk.get(), chunk.get() + out.pos);
    } while (mode == ZSTD_e_end ? left != 0 : in.pos < in.size);
  };
  run(ZSTD_e_continue);
  run(ZSTD_e_end);
  return frame;
}

// Every frame of `data`, the outputs joined. The output grows as it goes; the sizes that frame
// headers declare are not trusted.
Bytes zstd_decompress(std::span<const std::uint8_t> data) {
  if (data.empty()) throw IoError("incomplete frame");
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> ctx(ZSTD_createDCtx(), &ZSTD_freeDCtx);
  if (!ctx) throw std::bad_alloc();

  const std::size_t step = ZSTD_DStreamOutSize();
  Bytes output;
  std::size_t produced = 0;
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  std::size_t hint = 0;  // 0 once a frame is complete and flushed
  for (;;) {
    if (output.size() - produced < step) output.resize(std::max(2 * output.size(), produced + step));
    ZSTD_outBuffer out{output.data(), output.size(), produced};
    hint = ZSTD_decompressStream(ctx.get(), &out, &in);
    if (ZSTD_isError(hint)) throw IoError(ZSTD_getErrorName(hint));
    produced = out.pos;
    // All input read, and either a frame just ended (flushed whole) or room was left over, so
    // nothing is held back. Calling again after a frame's end would start an empty next frame.
    if (in.pos == in.size && (hint == 0 || out.pos < out.size)) break;
  }
  if (hint != 0) throw IoError("incomplete frame");
  output.resize(produced);
  return output;
}

}  // namespace

tessaro_error::TessaroError compression_error(const IoError& error) {
  return tessaro_error::TessaroError(tessaro_error::ErrorKind::Compression, error.message());
}

Bytes compress_bytes(Bytes payload, std::optional<bool> compress, std::optional<std::int32_t> level) {
  SerCompressed message;
  if (compress.value_or(false)) {
    message.compressed = true;
    message.data = zstd_compress(payload, level.value_or(kDefaultCompressionLevel));
  } else {
    message.data = std::move(payload);
  }
  return compressed_to_bytes(message);
}

Bytes compressed_to_bytes(const SerCompressed& message) { return wire::encode(message); }

SerCompressed compressed_from_bytes(std::span<const std::uint8_t> input) {
  return wire::decode<SerCompressed>(input);
}

Bytes uncompressed_container(std::uint32_t version, std::size_t payload_size,
                             const std::function<void(wire::SpanSink&)>& write_payload) {
  using wire::key_len;
  using wire::varint_len;
  // SerVersioned {version, data: SerCompressed {data: payload}}, each field left out when empty.
  const std::size_t middle = payload_size == 0 ? 0 : key_len(2) + varint_len(payload_size) + payload_size;
  const std::size_t total = (version == 0 ? 0 : key_len(1) + varint_len(version)) +
                            (middle == 0 ? 0 : key_len(2) + varint_len(middle) + middle);
  Bytes out(total);
  wire::SpanSink sink(out);
  wire::Writer<wire::SpanSink> head(sink);
  if (version != 0) head.varint_field(1, version);
  if (middle != 0) {
    head.key(2, wire::WireType::LengthDelimited);
    head.varint(middle);
    head.key(2, wire::WireType::LengthDelimited);
    head.varint(payload_size);
    write_payload(sink);
  }
  TESSARO_CHECK(head.written() + (middle == 0 ? 0 : payload_size) == total, "container writer: length mismatch");
  return out;
}

namespace {

// The middle message read in place.
struct CompressedView {
  bool compressed = false;
  wire::View data;

  using Layout = CompressedFields<CompressedView>;
};

}  // namespace

Versioned decompress_versioned(Versioned container) {
  CompressedView middle;
  try {
    middle = wire::decode<CompressedView>(container.data);
  } catch (const wire::DecodeError&) {
    return container;
  }
  if (middle.compressed) return std::move(container).finalize(zstd_decompress(middle.data));
  // The payload lies inside the data: it moves to the front, and the rest goes.
  const std::size_t size = middle.data.size();
  if (size != 0) {
    const auto offset = static_cast<std::size_t>(middle.data.data() - container.data.data());
    std::memmove(container.data.data(), container.data.data() + offset, size);
  }
  container.data.resize(size);
  return container;
}

}  // namespace tessaro_serializer

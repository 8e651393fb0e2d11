#include "serializer/compress.hpp"

// ZSTD_decompressBound, exported by the shared library since 1.4.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "error/error.hpp"
#include "error/fault.hpp"
#include "util/huge_pages.hpp"

namespace tessaro_serializer {
namespace {

// The largest piece the payload gathers in before it goes to the compressor, and the most room
// the frame's buffer grows by at first.
constexpr std::size_t kPiece = 128 * 1024;

void check_compressor(std::size_t code) {
  // The compressor's own allocations fail as any other: MemoryError, not a compression failure.
  if (ZSTD_getErrorCode(code) == ZSTD_error_memory_allocation) throw std::bad_alloc();
  if (ZSTD_isError(code)) {
    throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Compression, ZSTD_getErrorName(code));
  }
}

// The place of a container of `size` bytes in `output`.
std::span<std::uint8_t> place_in(ContainerOutput& output, std::size_t size) {
  const std::span<std::uint8_t> place = output.place(size);
  TESSARO_CHECK(place.size() == size, "container writer: the output gave another size");
  return place;
}

std::string limit_text(std::size_t limit) {
  return "content exceeds the limit of " + std::to_string(limit) + " bytes";
}

// Adds up the content sizes that the frames of `data` declare, refusing more than `limit` before
// anything is decompressed. Frames without a declared size add nothing here (their content is
// counted as it is produced); the walk ends at data that is no frame, which the decompressor
// then refuses with its own error.
void check_declared_sizes(std::span<const std::uint8_t> data, std::size_t limit) {
  std::size_t declared = 0;
  while (!data.empty()) {
    const unsigned long long size = ZSTD_getFrameContentSize(data.data(), data.size());
    if (size == ZSTD_CONTENTSIZE_ERROR) return;
    if (size != ZSTD_CONTENTSIZE_UNKNOWN) {
      if (size > limit - declared) throw IoError(limit_text(limit));
      declared += static_cast<std::size_t>(size);
    }
    const std::size_t length = ZSTD_findFrameCompressedSize(data.data(), data.size());
    if (ZSTD_isError(length)) return;
    data = data.subspan(length);
  }
}

using DecompressionContext = std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)>;

// What streaming every frame of some data gave: its content size, and the content itself when it
// fit within the in-place limit (`kept`), else only counted.
struct Streamed {
  std::size_t size = 0;
  bool kept = true;
  Bytes content;
};

// How large the content of every frame of `data` is, streamed within `limits`: the content is
// kept as it is produced while it fits the in-place limit, and only counted after that. Neither
// the sizes that frame headers declare nor the frames' bound play a part here: the output grows as
// it is produced, so content that fits in memory is decoded whatever the bound.
Streamed stream_frames(ZSTD_DCtx* ctx, std::span<const std::uint8_t> data, const ContentLimits& limits) {
  const std::size_t step = ZSTD_DStreamOutSize();
  Streamed streamed;
  Bytes& output = streamed.content;
  std::size_t kept_size = 0;  // the bytes kept in `output`
  Bytes scratch;              // where the output goes once it is only counted
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  std::size_t hint = 0;  // 0 once a frame is complete and flushed
  for (;;) {
    if (streamed.kept && output.size() - kept_size < step) {
      if (output.size() < limits.in_place) {
        output.resize(std::min(std::max(2 * output.size(), kept_size + step), limits.in_place));
      } else if (kept_size == output.size()) {
        streamed.kept = false;
        scratch.resize(step);
        Bytes().swap(output);
      }
    }
    ZSTD_outBuffer out = streamed.kept ? ZSTD_outBuffer{output.data(), output.size(), kept_size}
                                       : ZSTD_outBuffer{scratch.data(), scratch.size(), 0};
    const std::size_t before = out.pos;
    hint = ZSTD_decompressStream(ctx, &out, &in);
    if (ZSTD_isError(hint)) throw IoError(ZSTD_getErrorName(hint));
    streamed.size += out.pos - before;
    if (streamed.kept) kept_size = out.pos;
    if (streamed.size > limits.content) throw IoError(limit_text(limits.content));
    // All input read, and either a frame just ended (flushed whole) or room was left over, so
    // nothing is held back. Calling again after a frame's end would start an empty next frame.
    if (in.pos == in.size && (hint == 0 || out.pos < out.size)) break;
  }
  if (hint != 0) throw IoError("incomplete frame");
  if (streamed.kept) output.resize(kept_size);
  return streamed;
}

// A block of `size` bytes for the decompressor to write, taken without being cleared (its pages are
// touched only as the content is written) and backed by huge pages where it is large; null when it
// cannot be had.
std::unique_ptr<std::uint8_t[]> uncleared_block(std::size_t size) {
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[std::max<std::size_t>(size, 1)]);
  if (block) tessaro_util::prefer_huge_pages(block.get(), size);
  return block;
}

// The content of every frame of `data`, known to be valid and `size` bytes long, decompressed
// into its exact size at once.
Payload decompress_into(ZSTD_DCtx* ctx, std::span<const std::uint8_t> data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> block = uncleared_block(size);
  if (!block) throw std::bad_alloc();
  const std::size_t written = ZSTD_decompressDCtx(ctx, block.get(), size, data.data(), data.size());
  if (ZSTD_isError(written)) throw IoError(ZSTD_getErrorName(written));
  TESSARO_CHECK(written == size, "zstd: a second decompression of the same data gave another size");
  return Payload(std::move(block), size);
}

// Whether every frame of `data` is whole and asks for a window within zstd's default limit, which
// streaming decompression holds to: decompressing at once needs no window, and accepts no more.
bool windows_within_default(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    ZSTD_frameHeader header;
    if (ZSTD_getFrameHeader(&header, data.data(), data.size()) != 0) return false;
    if (header.frameType == ZSTD_frame && header.windowSize > (1ULL << ZSTD_WINDOWLOG_LIMIT_DEFAULT)) return false;
    const std::size_t length = ZSTD_findFrameCompressedSize(data.data(), data.size());
    if (ZSTD_isError(length)) return false;
    data = data.subspan(length);
  }
  return true;
}

// Every frame of `data` decompressed at once into a block of `bound` bytes, their decompression
// bound: none when the frames do not decompress whole (the streaming road then reports why) or the
// block cannot be had. The frames are decoded straight into the block, where streaming would pass
// the content through the decompressor's window first.
std::optional<Payload> decompress_at_once(ZSTD_DCtx* ctx, std::span<const std::uint8_t> data, std::size_t bound) {
  std::unique_ptr<std::uint8_t[]> block = uncleared_block(bound);
  if (!block) return std::nullopt;
  const std::size_t written = ZSTD_decompressDCtx(ctx, block.get(), bound, data.data(), data.size());
  if (ZSTD_isError(written)) {
    ZSTD_DCtx_reset(ctx, ZSTD_reset_session_only);
    return std::nullopt;
  }
  return Payload(std::move(block), written);
}

// Every frame of `data`, the outputs joined, within `limits`: at once when the frames' bound is
// within the content limit and a block of its size can be had; otherwise streamed, the output
// growing as it is produced (kept up to the bound, or only counted when the bound passes the
// limit), then, when it was only counted, decompressed into its exact size.
Payload zstd_decompress(std::span<const std::uint8_t> data, const ContentLimits& limits) {
  if (data.empty()) throw IoError("incomplete frame");
  check_declared_sizes(data, limits.content);
  DecompressionContext ctx(ZSTD_createDCtx(), &ZSTD_freeDCtx);
  if (!ctx) throw std::bad_alloc();
  // The blocks of the frames bound their content. Content bound within the content limit is never
  // refused for its size: it is decompressed once, kept in place up to the bound. Content bound
  // beyond it is only counted from the start (growing it in place would be work thrown away),
  // refused past the limit, and otherwise decompressed a second time.
  const unsigned long long bound = ZSTD_decompressBound(data.data(), data.size());
  if (bound != ZSTD_CONTENTSIZE_ERROR && bound <= limits.content && windows_within_default(data)) {
    if (std::optional<Payload> whole = decompress_at_once(ctx.get(), data, static_cast<std::size_t>(bound))) {
      return std::move(*whole);
    }
  }
  ContentLimits kept = limits;
  if (bound != ZSTD_CONTENTSIZE_ERROR) kept.in_place = bound <= limits.content ? static_cast<std::size_t>(bound) : 0;
  Streamed streamed = stream_frames(ctx.get(), data, kept);
  if (streamed.kept) return std::move(streamed.content);
  return decompress_into(ctx.get(), data, streamed.size);
}

}  // namespace

struct FrameSink::Stream {
  explicit Stream(std::size_t size) : piece_size(size), piece(std::make_unique_for_overwrite<std::uint8_t[]>(size)) {}

  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> ctx{ZSTD_createCCtx(), &ZSTD_freeCCtx};
  Bytes frame;           // the head room, then the frame so far
  std::size_t used = 0;  // of `frame`
  std::size_t piece_size;
  std::unique_ptr<std::uint8_t[]> piece;
  std::size_t held = 0;  // of `piece`

  // Hands `in` to the compressor; with ZSTD_e_end, until the frame is complete.
  void compress(ZSTD_inBuffer in, ZSTD_EndDirective mode) {
    std::size_t left = 0;
    do {
      if (frame.size() - used < piece_size) frame.resize(std::max(2 * frame.size(), used + piece_size));
      ZSTD_outBuffer out{frame.data(), frame.size(), used};
      left = ZSTD_compressStream2(ctx.get(), &out, &in, mode);
      check_compressor(left);
      used = out.pos;
    } while (mode == ZSTD_e_end ? left != 0 : in.pos < in.size);
  }
};

FrameSink::FrameSink(std::int32_t level, std::size_t head_room, std::size_t expected)
    : stream_(std::make_unique<Stream>(std::clamp<std::size_t>(expected, 64, kPiece))) {
  if (!stream_->ctx) throw std::bad_alloc();
  check_compressor(ZSTD_CCtx_setParameter(stream_->ctx.get(), ZSTD_c_compressionLevel, level));
  stream_->frame.resize(head_room);
  stream_->used = head_room;
}

FrameSink::~FrameSink() = default;

void FrameSink::flush_piece() {
  stream_->compress({stream_->piece.get(), stream_->held, 0}, ZSTD_e_continue);
  stream_->held = 0;
}

void FrameSink::write(const void* data, std::size_t size) {
  Stream& s = *stream_;
  if (size <= s.piece_size - s.held) {
    if (size != 0) std::memcpy(s.piece.get() + s.held, data, size);
    s.held += size;
    return;
  }
  flush_piece();
  if (size >= s.piece_size) {
    s.compress({data, size, 0}, ZSTD_e_continue);
  } else {
    std::memcpy(s.piece.get(), data, size);
    s.held = size;
  }
}

void FrameSink::zeros(std::size_t size) {
  Stream& s = *stream_;
  while (size != 0) {
    if (s.held == s.piece_size) flush_piece();
    const std::size_t step = std::min(size, s.piece_size - s.held);
    std::memset(s.piece.get() + s.held, 0, step);
    s.held += step;
    size -= step;
  }
}

Bytes FrameSink::finish() && {
  // The last piece goes in with ZSTD_e_continue even when empty: the first call to the compressor
  // must not be the one that ends the frame, which would declare the content size.
  flush_piece();
  stream_->compress({nullptr, 0, 0}, ZSTD_e_end);
  stream_->frame.resize(stream_->used);
  return std::move(stream_->frame);
}

tessaro_error::TessaroError compression_error(const IoError& error) {
  return tessaro_error::TessaroError(tessaro_error::ErrorKind::Compression, error.message());
}

Bytes compress_bytes(Bytes payload, std::optional<bool> compress, std::optional<std::int32_t> level,
                     std::size_t limit) {
  SerCompressed message;
  if (compress.value_or(false)) {
    if (payload.size() > limit) {
      throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Compression, limit_text(limit));
    }
    message.compressed = true;
    FrameSink sink(level.value_or(kDefaultCompressionLevel), 0, payload.size());
    sink.write(payload.data(), payload.size());
    message.data = std::move(sink).finish();
  } else {
    message.data = std::move(payload);
  }
  return compressed_to_bytes(message);
}

Bytes compressed_to_bytes(const SerCompressed& message) { return wire::encode(message); }

SerCompressed compressed_from_bytes(std::span<const std::uint8_t> input) {
  return wire::decode<SerCompressed>(input);
}

std::span<std::uint8_t> BytesOutput::place(std::size_t size) {
  bytes_.resize(size);
  return bytes_;
}

void uncompressed_container(ContainerOutput& output, std::uint32_t version, std::size_t payload_size,
                            const std::function<void(wire::SpanSink&)>& write_payload) {
  using wire::key_len;
  using wire::varint_len;
  // SerVersioned {version, data: SerCompressed {data: payload}}, each field left out when empty.
  const std::size_t middle = payload_size == 0 ? 0 : key_len(2) + varint_len(payload_size) + payload_size;
  const std::size_t total = (version == 0 ? 0 : key_len(1) + varint_len(version)) +
                            (middle == 0 ? 0 : key_len(2) + varint_len(middle) + middle);
  wire::SpanSink sink(place_in(output, total));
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
}

void compressed_container(ContainerOutput& output, std::uint32_t version, std::size_t payload_size,
                          std::optional<std::int32_t> level, const std::function<void(FrameSink&)>& write_payload,
                          std::size_t limit) {
  using wire::key_len;
  using wire::varint_len;
  if (payload_size > limit) {
    throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Compression, limit_text(limit));
  }
  // The envelopes' keys and lengths go in the head room, right before the frame:
  // SerVersioned {version, data: SerCompressed {compressed: true, data: frame}}.
  constexpr std::size_t kHeadRoom = 32;
  FrameSink sink(level.value_or(kDefaultCompressionLevel), kHeadRoom, payload_size);
  write_payload(sink);
  Bytes frame = std::move(sink).finish();
  const std::size_t frame_size = frame.size() - kHeadRoom;
  const std::size_t middle = 2 + key_len(2) + varint_len(frame_size) + frame_size;
  std::uint8_t head[kHeadRoom];
  wire::SpanSink head_sink(head);
  wire::Writer<wire::SpanSink> writer(head_sink);
  if (version != 0) writer.varint_field(1, version);
  writer.key(2, wire::WireType::LengthDelimited);
  writer.varint(middle);
  writer.varint_field(1, true);
  writer.key(2, wire::WireType::LengthDelimited);
  writer.varint(frame_size);
  const std::size_t start = kHeadRoom - writer.written();
  std::memcpy(frame.data() + start, head, writer.written());
  const std::size_t total = frame.size() - start;
  std::memcpy(place_in(output, total).data(), frame.data() + start, total);
}

namespace {

// The middle message read in place.
struct CompressedView {
  bool compressed = false;
  wire::View data;

  using Layout = CompressedFields<CompressedView>;
};

}  // namespace

Versioned decompress_versioned(Versioned container, const ContentLimits& limits) {
  CompressedView middle;
  try {
    middle = wire::decode<CompressedView>(container.data);
  } catch (const wire::DecodeError&) {
    return container;
  }
  if (middle.compressed) return std::move(container).finalize(zstd_decompress(middle.data, limits));
  // The payload lies inside the data: it moves to the front, and the rest goes.
  Bytes& data = container.data.bytes();
  const std::size_t size = middle.data.size();
  if (size != 0) {
    const auto offset = static_cast<std::size_t>(middle.data.data() - data.data());
    std::memmove(data.data(), data.data() + offset, size);
  }
  data.resize(size);
  return container;
}

}  // namespace tessaro_serializer

// The serialized byte container: the version envelope, the compression envelope and zstd.
#include <gtest/gtest.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "error/error.hpp"
#include "error/fault.hpp"
#include "error_of.hpp"
#include "heap_use.hpp"
#include "hex_bytes.hpp"
#include "zstd_tool.hpp"
#include "serializer/compress.hpp"
#include "serializer/versionize.hpp"

namespace {

using namespace tessaro_serializer;

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A payload that compresses well but is not one repeated byte, and one that does not compress.
Bytes mixed_payload(std::size_t size) {
  Bytes out(size);
  std::mt19937 rng(7);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i % 251 < 200 ? i % 13 : rng() % 256);
  return out;
}

Bytes random_payload(std::size_t size) {
  Bytes out(size);
  std::mt19937 rng(11);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// The whole read road of a serialised object, up to its payload.
Versioned read_container(std::span<const std::uint8_t> bytes) {
  return decompress_versioned(versioned_from_bytes(bytes));
}

// Neither failure of the container may pass for a fault in a `catch (const std::exception&)`.
static_assert(!std::is_base_of_v<std::exception, IoError> && !std::is_base_of_v<std::exception, wire::DecodeError>);

std::string io_failure(Bytes compressed_data) {
  const Bytes middle = compressed_to_bytes(SerCompressed{true, std::move(compressed_data)});
  try {
    decompress_versioned(Versioned{middle, Version::V0});
  } catch (const IoError& error) {
    return error.message();
  }
  return "(decompressed)";
}

SerCompressed middle_of(const Bytes& container) {
  return compressed_from_bytes(versioned_from_bytes(container).data);
}

Bytes frame_of(const Bytes& payload, std::optional<std::int32_t> level = std::nullopt) {
  return compressed_from_bytes(compress_bytes(payload, true, level)).data;
}

TEST(ByteContainer, OuterEnvelopeReading) {
  struct Case {
    const char* what;
    const char* input;
    std::optional<Version> version;
    const char* data;
  };
  const Case cases[] = {
      {"empty input", "", Version::V0, ""},
      {"version 2^32 keeps its low 32 bits", "088080808010", Version::V0, ""},
      {"version 2^32 + 1", "088180808010", Version::V1, ""},
      {"unknown fields, a group among them, are skipped", "f301 0801 f401 0801 120161", Version::V1, "61"},
      {"a bare message that parses is read as the envelope", "0801 12030a0161", Version::V1, "0a0161"},
      {"data as a varint", "1005", std::nullopt, "1005"},
      {"version as bytes", "0a0101", std::nullopt, "0a0101"},
      {"wire type 6", "0e", std::nullopt, "0e"},
      {"tag 0", "0000", std::nullopt, "0000"},
      {"key above 32 bits", "808080801001", std::nullopt, "808080801001"},
      {"length past the end", "120500", std::nullopt, "120500"},
      {"truncated varint", "0880", std::nullopt, "0880"},
      {"stray end group", "f401", std::nullopt, "f401"},
  };
  for (const Case& c : cases) {
    const Versioned read = versioned_from_bytes(from_hex(c.input));
    EXPECT_EQ(read.version, c.version) << c.what;
    EXPECT_EQ(read.data, from_hex(c.data)) << c.what;
  }
}

TEST(ByteContainer, VersionAboveOneIsAFault) {
  for (const char* input : {"0802", "088280808010", "08ffffffff0f"}) {
    try {
      versioned_from_bytes(from_hex(input));
      ADD_FAILURE() << input << " was read";
    } catch (const tessaro_error::Fault& fault) {
      EXPECT_EQ(fault.message(), "unkown version");
    }
  }
}

TEST(ByteContainer, WritingEnvelopes) {
  struct Case {
    std::uint32_t version;
    std::optional<bool> compress;
    const char* payload;
    const char* bytes;
  };
  const Case cases[] = {
      {0, false, "", ""},  // an empty object written uncompressed at version 0 is no bytes at all
      {1, false, "", "0801"},
      {0, std::nullopt, "0a0161", "1205 12030a0161"},
      {1, false, "0a0161", "0801 1205 12030a0161"},
  };
  for (const Case& c : cases) {
    const Bytes written = versioned_to_bytes(c.version, compress_bytes(from_hex(c.payload), c.compress, 22));
    EXPECT_EQ(written, from_hex(c.bytes)) << c.version << " " << c.payload;
  }

  EXPECT_EQ(debug_text(SerVersioned{1, {8, 1}}), "SerVersioned { version: 1, data: [8, 1] }");
  EXPECT_EQ(debug_text(SerCompressed{}), "SerCompressed { compressed: false, data: [] }");
}

// An output that hands out memory of its own, filled with 0xaa so that a byte left unwritten shows,
// and keeps the sizes it was asked for.
struct RecordingOutput final : ContainerOutput {
  std::vector<std::size_t> asked;
  Bytes memory;

  std::span<std::uint8_t> place(std::size_t size) override {
    asked.push_back(size);
    memory.assign(size, 0xaa);
    return memory;
  }
};

// A message written straight into its container gives the bytes of the two envelopes written
// one after the other, at the lengths where the envelopes' length varints grow; its output is asked
// once, for the container's exact size, and every byte of it is written.
TEST(ByteContainer, MessageWrittenIntoItsContainer) {
  for (std::size_t size : {0, 1, 123, 124, 125, 126, 127, 128, 16379, 16380, 16381, 16383, 16384, 70000}) {
    const SerCompressed message{false, mixed_payload(size)};  // any message: here one of the envelope's own
    const Bytes payload = compressed_to_bytes(message);
    for (std::uint32_t version : {0u, 1u}) {
      for (std::optional<bool> compress : {std::optional<bool>(), std::optional<bool>(false), std::optional(true)}) {
        const Bytes expected = versioned_to_bytes(version, compress_bytes(payload, compress, 1));
        const Bytes written = container_bytes(version, message, compress, 1);
        EXPECT_EQ(written, expected) << size << " " << version << " " << compress.value_or(false);
        EXPECT_EQ(read_container(written).data, payload);
        RecordingOutput output;
        write_container(output, version, message, compress, 1);
        EXPECT_EQ(output.asked, std::vector<std::size_t>{expected.size()});
        EXPECT_EQ(output.memory, expected) << size << " " << version << " " << compress.value_or(false);
      }
    }
  }
}

TEST(ByteContainer, RoundTrips) {
  // Payloads of a power-of-two size end their frame exactly where the growing output buffer fills.
  const std::vector<Bytes> payloads = {{},
                                       text_bytes("x"),
                                       from_hex("0801 1202 0102"),
                                       mixed_payload(128 * 1024),
                                       mixed_payload(1 << 20),
                                       random_payload(300 * 1024)};
  for (const Bytes& payload : payloads) {
    SCOPED_TRACE("payload of " + std::to_string(payload.size()) + " bytes");
    for (std::uint32_t version : {0u, 1u}) {
      // Stored: byte for byte, also when the payload looks like an envelope itself.
      const Versioned stored = read_container(versioned_to_bytes(version, compress_bytes(payload, false, 5)));
      EXPECT_EQ(stored.data, payload);
      EXPECT_EQ(stored.version, version_from(version));

      for (std::optional<std::int32_t> level : {std::optional<std::int32_t>(), std::optional<std::int32_t>(1),
                                                std::optional<std::int32_t>(-5)}) {
        const Bytes container = versioned_to_bytes(version, compress_bytes(payload, true, level));
        const SerCompressed middle = middle_of(container);
        EXPECT_TRUE(middle.compressed);
        ASSERT_GE(middle.data.size(), 4u);
        EXPECT_EQ(Bytes(middle.data.begin(), middle.data.begin() + 4), from_hex("28b52ffd"));
        const Versioned read = read_container(container);
        EXPECT_EQ(read.data, payload);
        EXPECT_EQ(read.version, version_from(version));
      }
    }
  }
}

TEST(ByteContainer, CompressionSettings) {
  const Bytes payload = mixed_payload(20000);
  // An absent level is 3; an absent `compress` stores the payload; `compress` false ignores the level.
  EXPECT_EQ(compress_bytes(payload, true, std::nullopt), compress_bytes(payload, true, 3));
  EXPECT_NE(compress_bytes(payload, true, 1), compress_bytes(payload, true, 3));
  EXPECT_EQ(compress_bytes(payload, std::nullopt, 19), compress_bytes(payload, false, std::nullopt));
  EXPECT_EQ(middle_of(versioned_to_bytes(0, compress_bytes(payload, std::nullopt, 3))).data, payload);
  // A level outside zstd's range goes to zstd as it is, which clamps it.
  EXPECT_EQ(read_container(versioned_to_bytes(0, compress_bytes(payload, true, -1000000))).data, payload);
}

TEST(ByteContainer, DecompressionFramesAndFailures) {
  const Bytes abc = frame_of(text_bytes("abc"));
  const Bytes defg = frame_of(text_bytes("defg"));
  const Bytes big = frame_of(mixed_payload(200000));

  // Frames are decompressed one after another, their outputs joined.
  Bytes joined = abc;
  joined.insert(joined.end(), defg.begin(), defg.end());
  const Bytes middle = compressed_to_bytes(SerCompressed{true, joined});
  const Versioned read = decompress_versioned(Versioned{middle, Version::V1});
  EXPECT_EQ(read.data, text_bytes("abcdefg"));
  EXPECT_EQ(read.version, Version::V1);

  // Data that is not a SerCompressed is the payload, the version kept.
  const Versioned plain = decompress_versioned(Versioned{from_hex("1005"), std::nullopt});
  EXPECT_EQ(plain.data, from_hex("1005"));
  EXPECT_EQ(plain.version, std::nullopt);

  struct Case {
    const char* what;
    Bytes data;
    std::string message;
  };
  Bytes trailing = abc;
  trailing.push_back(0x28);
  const std::vector<Case> cases = {
      {"no data", {}, "incomplete frame"},
      {"a frame cut short", Bytes(abc.begin(), abc.end() - 1), "incomplete frame"},
      {"a large frame cut in the middle", Bytes(big.begin(), big.begin() + big.size() / 2), "incomplete frame"},
      {"a frame header only", Bytes(abc.begin(), abc.begin() + 6), "incomplete frame"},
      {"the start of a second frame", trailing, "incomplete frame"},
      {"no zstd frame", text_bytes("not zstd"), ZSTD_getErrorString(ZSTD_error_prefix_unknown)},
      // One RLE byte in a frame that asks for a window of 256 MiB, past the decompressor's limit.
      {"a window past the default limit", from_hex("28b52ffd 00 90 0b000061"),
       ZSTD_getErrorString(ZSTD_error_frameParameter_windowTooLarge)},
  };
  for (const Case& c : cases) EXPECT_EQ(io_failure(c.data), c.message) << c.what;

  EXPECT_EQ(compression_error(IoError("incomplete frame")).plain_text(), "compression failed: incomplete frame");
}

// A zstd frame without a declared content size holding `blocks` RLE blocks of `run` bytes each: a
// few bytes per block, whatever `run` (at most 128 KiB).
Bytes rle_frame(std::size_t blocks, std::uint32_t run, std::uint8_t byte = 0x61) {
  Bytes frame = from_hex("28b52ffd 00 38");  // magic, no size and no checksum, a window of 128 KiB
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::uint32_t header = (run << 3) | (1u << 1) | (i + 1 == blocks ? 1u : 0u);
    frame.insert(frame.end(), {static_cast<std::uint8_t>(header), static_cast<std::uint8_t>(header >> 8),
                               static_cast<std::uint8_t>(header >> 16), byte});
  }
  return frame;
}

// A frame of `payload` that declares its content size (zstd's one-shot compressor writes it).
Bytes declaring_frame(const Bytes& payload) {
  Bytes frame(ZSTD_compressBound(payload.size()));
  frame.resize(ZSTD_compress(frame.data(), frame.size(), payload.data(), payload.size(), 1));
  return frame;
}

std::string bounded_failure(const Bytes& data, const ContentLimits& limits) {
  try {
    decompress_versioned(Versioned{compressed_to_bytes(SerCompressed{true, data}), Version::V0}, limits);
  } catch (const IoError& error) {
    return error.message();
  }
  return "(decompressed)";
}

Bytes concatenated(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(ByteContainer, DecompressionWithinTheContentLimit) {
  const ContentLimits limits{.content = 10000, .in_place = 1000};
  const Bytes payload = mixed_payload(6000);
  Bytes twice = payload;
  twice.insert(twice.end(), payload.begin(), payload.end());
  struct Case {
    const char* what;
    Bytes data;
    std::optional<Bytes> content;  // none: refused with the limit's text
  };
  const std::vector<Case> cases = {
      {"grown in place", frame_of(mixed_payload(900)), mixed_payload(900)},
      {"counted, then decompressed into its size", frame_of(payload), payload},
      {"exactly the limit, in two frames", concatenated({frame_of(Bytes(4000, 7)), frame_of(Bytes(6000, 7))}),
       Bytes(10000, 7)},
      {"RLE blocks exactly at the limit", rle_frame(2, 5000), Bytes(10000, 0x61)},
      {"one byte more", rle_frame(1, 10001), std::nullopt},
      {"frames that pass it only together", concatenated({frame_of(payload), frame_of(payload)}), std::nullopt},
      {"declared sizes that pass it together", concatenated({declaring_frame(payload), declaring_frame(payload)}),
       std::nullopt},
      // Refused by its declared size before the cut is found.
      {"a declared size past it, the frame cut short",
       [] {
         Bytes frame = declaring_frame(mixed_payload(20000));
         frame.resize(frame.size() / 2);
         return frame;
       }(),
       std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.content) {
      const Bytes middle = compressed_to_bytes(SerCompressed{true, c.data});
      EXPECT_EQ(decompress_versioned(Versioned{middle, Version::V0}, limits).data, *c.content) << c.what;
    } else {
      EXPECT_EQ(bounded_failure(c.data, limits), "content exceeds the limit of 10000 bytes") << c.what;
    }
  }
  // The decompressor's own errors come first where the content stays within the limit.
  EXPECT_EQ(bounded_failure(text_bytes("not zstd"), limits), ZSTD_getErrorString(ZSTD_error_prefix_unknown));
  Bytes cut = frame_of(payload);
  cut.pop_back();
  EXPECT_EQ(bounded_failure(cut, limits), "incomplete frame");
}

// A few KB that inflate far past the limit take no more memory than the output kept in place.
TEST(ByteContainer, InflatingDataIsRefusedBeforeItsMemoryIsTaken) {
  const Bytes bomb = rle_frame(4000, 128 * 1024);  // 16 KB for 500 MiB
  std::string message;
  const HeapUse use = heap_use_of([&] { message = bounded_failure(bomb, {.content = 100 << 20, .in_place = 1 << 20}); });
  EXPECT_EQ(message, "content exceeds the limit of 104857600 bytes");
  EXPECT_LT(use.peak, 3 << 20);

  // With the library's own limits: 131 KB that would be 4 GiB.
  const HeapUse real = heap_use_of([&] { message = bounded_failure(rle_frame(32768, 128 * 1024), {}); });
  EXPECT_EQ(message, "content exceeds the limit of 2147483648 bytes");
  EXPECT_LT(real.peak, 200 << 20);
}

TEST(ByteContainer, CompressionRefusesContentBeyondTheLimit) {
  const Bytes payload = mixed_payload(1001);
  EXPECT_EQ(error_of([&] { compress_bytes(payload, true, std::nullopt, 1000); }),
            "compression failed: content exceeds the limit of 1000 bytes");
  EXPECT_EQ(compress_bytes(payload, false, std::nullopt, 1000), compress_bytes(payload, false, std::nullopt));
  EXPECT_EQ(read_container(versioned_to_bytes(0, compress_bytes(mixed_payload(1000), true, 3, 1000))).data,
            mixed_payload(1000));
}

// The frame of the whole payload handed to libzstd at once, with ZSTD_e_continue, then closed by an
// empty ZSTD_e_end: the frame every earlier writer of these containers made.
Bytes whole_payload_frame(const Bytes& payload, int level) {
  ZSTD_CCtx* ctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(ctx, ZSTD_c_compressionLevel, level);
  Bytes frame(ZSTD_compressBound(payload.size()) + 64);
  ZSTD_outBuffer out{frame.data(), frame.size(), 0};
  ZSTD_inBuffer in{payload.data(), payload.size(), 0};
  do {
    EXPECT_FALSE(ZSTD_isError(ZSTD_compressStream2(ctx, &out, &in, ZSTD_e_continue)));
  } while (in.pos < in.size);
  ZSTD_inBuffer none{nullptr, 0, 0};
  while (ZSTD_compressStream2(ctx, &out, &none, ZSTD_e_end) != 0) {
  }
  ZSTD_freeCCtx(ctx);
  frame.resize(out.pos);
  return frame;
}

// A payload streamed in pieces of every size, runs of zeros filled, gives the frame of the whole
// payload byte for byte: no declared content size, whatever the pieces, for payloads from nothing
// to many of the sink's pieces.
TEST(ByteContainer, StreamedFramesMatchTheWholePayloadsFrame) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{128 << 10},
                                 std::size_t{(128 << 10) + 1}, std::size_t{(3 << 20) + 7}}) {
    Bytes payload = mixed_payload(size);
    for (std::size_t i = size / 3; i < size / 2; ++i) payload[i] = 0;  // a run of zeros
    for (const int level : {3, 1, -5, 19}) {
      if (level == 19 && size > (1 << 20)) continue;
      const Bytes expected = versioned_to_bytes(level == 3 ? 0 : 1, compressed_to_bytes(
                                                                       SerCompressed{true, whole_payload_frame(payload, level)}));
      for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}, std::size_t{200 << 10}, std::size_t{1} << 30}) {
        if (piece == 1 && size > (1 << 20)) continue;
        const Bytes streamed = compressed_container(level == 3 ? 0 : 1, size, level, [&](FrameSink& sink) {
          for (std::size_t at = 0; at < size;) {
            const std::size_t step = std::min(piece, size - at);
            if (at >= size / 3 && at + step <= size / 2 && step > 1) {
              sink.zeros(step);
            } else {
              sink.write(payload.data() + at, step);
            }
            at += step;
          }
        });
        ASSERT_EQ(streamed, expected) << size << " bytes at level " << level << " in pieces of " << piece;
      }
      EXPECT_EQ(compress_bytes(payload, true, level), compressed_to_bytes(SerCompressed{true, whole_payload_frame(payload, level)}));
    }
  }
}

// The payload's declared size is checked before the payload is written or the output asked.
TEST(ByteContainer, StreamedCompressionRefusesContentBeyondTheLimit) {
  bool written = false;
  RecordingOutput output;
  EXPECT_EQ(error_of([&] { compressed_container(output, 0, 1001, 3, [&](FrameSink&) { written = true; }, 1000); }),
            "compression failed: content exceeds the limit of 1000 bytes");
  EXPECT_FALSE(written);
  EXPECT_EQ(error_of([&] {
              compressed_container(output, 0, kMaxContentSize + 1, 3, [&](FrameSink&) { written = true; });
            }),
            "compression failed: content exceeds the limit of 2147483648 bytes");
  EXPECT_FALSE(written);
  EXPECT_TRUE(output.asked.empty());
}

TEST_F(ZstdTool, ReadsOurFrames) {
  for (const Bytes& payload : {Bytes{}, text_bytes("abc"), mixed_payload(1 << 20), random_payload(100000)}) {
    write_file(path("frame.zst"), frame_of(payload));
    run("zstd -q -d -f -c " + path("frame.zst") + " > " + path("out"));
    EXPECT_EQ(read_file(path("out")), payload) << payload.size() << " bytes";
  }
}

TEST_F(ZstdTool, WeReadItsStreams) {
  const Bytes first = mixed_payload(300000), second = text_bytes("second frame");
  write_file(path("a"), first);
  write_file(path("b"), second);
  run("zstd -q -f --check -9 -c " + path("a") + " > " + path("ab.zst"));
  run("zstd -q -f --no-check -c " + path("b") + " >> " + path("ab.zst"));
  Bytes expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  const Bytes middle = compressed_to_bytes(SerCompressed{true, read_file(path("ab.zst"))});
  EXPECT_EQ(decompress_versioned(Versioned{middle, Version::V0}).data, expected);
}

}  // namespace

// What a fuzz target accepts of the code it drives, the read road it takes, and the round trip it
// checks on every input that decodes. A target reports anything else as a Finding.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/environment.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"
#include "serializer/compress.hpp"
#include "serializer/versionize.hpp"
#include "serializer/wire/decode_error.hpp"
#include "targets.hpp"

namespace tessaro_fuzz {

using tessaro_serializer::Bytes;

// A fault outside the target's accepted list, a writer refusing what a reader gave, or a round trip
// that changed the bytes. Not a std::exception, so nothing on the way takes it for another error.
struct Finding {
  std::string what;
};

[[noreturn]] void finding(std::string what);

// The beginnings of the internal faults a target accepts from a read: those the readers keep for
// malformed but well-formed messages.
using Faults = std::initializer_list<std::string_view>;

// The faults of the container, which every decode target passes through.
inline constexpr std::string_view kVersionFault = "unkown version";

// Nothing when `fault` starts with one of `accepted`; a Finding otherwise.
void check_fault(const tessaro_error::Fault& fault, Faults accepted);

// `read()`, or nothing when it ended in an outcome accepted for bad input: a TessaroError, the
// wire reader's DecodeError, the decompressor's IoError, or a fault that `faults` lists.
template <class Read>
auto accepted(Read&& read, Faults faults) -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (const tessaro_error::TessaroError&) {
  } catch (const tessaro_serializer::wire::DecodeError&) {
  } catch (const tessaro_serializer::IoError&) {
  } catch (const tessaro_error::Fault& fault) {
    check_fault(fault, faults);
  }
  return std::nullopt;
}

// `work()`, where every error is a Finding that names `step`.
template <class Work>
auto strictly(std::string_view step, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const tessaro_error::TessaroError& error) {
    finding(std::string(step) + ": " + error.plain_text());
  } catch (const tessaro_serializer::wire::DecodeError& error) {
    finding(std::string(step) + ": " + error.text());
  } catch (const tessaro_serializer::IoError& error) {
    finding(std::string(step) + ": " + error.message());
  } catch (const tessaro_error::Fault& fault) {
    finding(std::string(step) + ": fault: " + fault.message());
  }
}

// The first two calls of the read road: the version envelope, then the decompressed payload. The
// content limits are those of the library scaled down (16 MiB of content, kept in place up to
// 1 MiB), so that a small input that inflates is refused well inside the fuzzer's memory bound
// and larger contents take the road of counting and decompressing again.
tessaro_serializer::Versioned container_of(std::span<const std::uint8_t> bytes);

// An input in two parts: a 16-bit little-endian length, that many bytes (fewer when the input ends
// first), and the rest. The corpus script writes its inputs so.
struct Parts {
  Input first;
  Input rest;
};
Parts split(Input input);

// The input as the text a text reader takes.
inline std::string_view text_of(Input input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// The environment that the fixed-environment targets decode against: variables of every type,
// ids 0 to 4, bounds on the integer and the real one.
tessaro_core::ArcEnv fixed_environment();

// The faults a read of an environment accepts.
#define TESSARO_FUZZ_ENVIRONMENT_FAULTS kVersionFault, "SerEnvironment: "

// Writes `object` uncompressed, reads the bytes back and writes what it read: the writer must
// succeed (with `may_lack_variables`, except for VariableNotExisting, which ends the check), the
// bytes must read, and the second write must give the same bytes.
template <class T, class Write, class Read>
void round_trip(const T& object, Write&& write, Read&& read, bool may_lack_variables = false) {
  Bytes first;
  try {
    first = write(object);
  } catch (const tessaro_error::TessaroError& error) {
    if (may_lack_variables && error.kind() == tessaro_error::ErrorKind::VariableNotExisting) return;
    finding("writing what was read: " + error.plain_text());
  } catch (const tessaro_error::Fault& fault) {
    finding("writing what was read: fault: " + fault.message());
  }
  const auto again = strictly("reading what was written", [&] { return read(first); });
  const Bytes second = strictly("writing what was read back", [&] { return write(again); });
  if (second != first) finding("the round trip changed the bytes");
}

// The check of every decode target: `read(input)`, accepting `faults`; what it reads, round_trip
// with `write` and `read`.
template <class Read, class Write>
void read_and_round_trip(Input input, Faults faults, Read&& read, Write&& write, bool may_lack_variables = false) {
  const auto object = accepted([&] { return read(input); }, faults);
  if (object) round_trip(*object, write, [&](const Bytes& bytes) { return read(bytes); }, may_lack_variables);
}

// The environment decoded from the first part of `input` (as split gives it), or nothing when that
// part does not decode.
std::optional<tessaro_core::ArcEnv> environment_part(Parts parts);

}  // namespace tessaro_fuzz

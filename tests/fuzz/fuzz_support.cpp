/*
 * Turns fuzz input into the containers, parts and environments that the targets decode, and sorts
 * faults into accepted ones and findings. A read runs inside accepted, which passes a Fault to
 * check_fault; that returns on a listed beginning and otherwise throws a Finding. environment_part
 * sends the first part through container_of to the decoder.
 */
#include "fuzz_support.hpp"

#include <algorithm>

#include "serializer/encodables.hpp"


namespace tessaro_fuzz {

void finding(std::string what) { throw Finding{std::move(what)}; }

void check_fault(const tessaro_error::Fault& fault, Faults accepted) {
  const std::string& message = fault.message();
  if (std::ranges::any_of(accepted, [&](std::string_view start) { return message.starts_with(start); })) return;
  finding("fault: " + message);
}

tessaro_serializer::Versioned container_of(std::span<const std::uint8_t> bytes) {
  return tessaro_serializer::decompress_versioned(tessaro_serializer::versioned_from_bytes(bytes),
                                                  {.content = std::size_t{16} << 20, .in_place = std::size_t{1} << 20});
}

Parts split(Input input) {
  // Under two bytes there is no length to read, so both parts come out empty.
  if (input.size() < 2) return {{}, input.subspan(input.size())};
  // Bytes 05 00 with three bytes after them give min(5, 3) = 3: the first part takes all three and
  // the rest is empty.
  const std::size_t length = std::min<std::size_t>(input[0] | (std::size_t{input[1]} << 8), input.size() - 2);
  return {input.subspan(2, length), input.subspan(2 + length)};
}

std::optional<tessaro_core::ArcEnv> environment_part(Parts parts) {
  return accepted([&] { return tessaro_serializer::decode_environment(container_of(parts.first)); },
                  {TESSARO_FUZZ_ENVIRONMENT_FAULTS});
}

tessaro_core::ArcEnv fixed_environment() {
  tessaro_core::ArcEnv env;
  auto guard = env.write();
  guard->insert("x0", tessaro_core::Vtype::Binary, std::nullopt);
  guard->insert("x1", tessaro_core::Vtype::Binary, std::nullopt);
  guard->insert("s", tessaro_core::Vtype::Spin, std::nullopt);
  guard->insert("i", tessaro_core::Vtype::Integer, tessaro_types::LazyBounds{-3.0, 7.0});
  guard->insert("r", tessaro_core::Vtype::Real, tessaro_types::LazyBounds{-1.5, 2.5});
  return env;
}

}  // namespace tessaro_fuzz

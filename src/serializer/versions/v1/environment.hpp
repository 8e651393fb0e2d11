// The environment message of layout 1, read and never written: an InvertedBinary partner is a
// flag and an id on its Binary variable rather than a variable of its own, and the message
// carries the environment's next variable id.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/environment.hpp"
#include "serializer/versions/v0/environment.hpp"
#include "serializer/wire/message.hpp"

namespace tessaro_serializer::versions::v1 {

// `inverted_binary` holds one id per set flag of `binary_is_inverted`, in order.
struct SerEnvironment : v0::EnvironmentLists {
  std::optional<std::uint32_t> next_idx;
  std::vector<bool> binary_is_inverted;  // empty: no Binary variable has a partner

  using Layout = wire::message<
      "SerEnvironment", wire::field<2, "varcount", &SerEnvironment::varcount>,
      wire::field<20, "next_idx", &SerEnvironment::next_idx>, wire::field<3, "binary", &SerEnvironment::binary>,
      wire::field<23, "binary_is_inverted", &SerEnvironment::binary_is_inverted>,
      wire::field<21, "inverted_binary", &SerEnvironment::inverted_binary>,
      wire::field<4, "spin", &SerEnvironment::spin>, wire::field<5, "integer", &SerEnvironment::integer>,
      wire::field<6, "real", &SerEnvironment::real>, wire::field<7, "binary_names", &SerEnvironment::binary_names>,
      wire::field<8, "spin_names", &SerEnvironment::spin_names>,
      wire::field<9, "integer_names", &SerEnvironment::integer_names>,
      wire::field<10, "real_names", &SerEnvironment::real_names>,
      wire::field<11, "integer_bounds_has_lower", &SerEnvironment::integer_bounds_has_lower>,
      wire::field<12, "integer_bounds_has_upper", &SerEnvironment::integer_bounds_has_upper>,
      wire::field<13, "integer_bounds_lower", &SerEnvironment::integer_bounds_lower>,
      wire::field<14, "integer_bounds_upper", &SerEnvironment::integer_bounds_upper>,
      wire::field<15, "real_bounds_has_lower", &SerEnvironment::real_bounds_has_lower>,
      wire::field<16, "real_bounds_has_upper", &SerEnvironment::real_bounds_has_upper>,
      wire::field<17, "real_bounds_lower", &SerEnvironment::real_bounds_lower>,
      wire::field<18, "real_bounds_upper", &SerEnvironment::real_bounds_upper>>;

  void clear() { *this = SerEnvironment{}; }

  // A new environment with a fresh id, in ascending id order. Decoding for bytes that are not a
  // well-formed message, for an id or a name that occurs twice (partners included), and for more
  // than 2^20 unused ids below the next one.
  static tessaro_core::Environment decode_from_bytes(std::span<const std::uint8_t> bytes);
  // The partner of a flagged Binary variable "x" is the InvertedBinary variable "~x" with the next
  // id of `inverted_binary`. The next variable id is `next_idx` when it is above every id read,
  // the highest id plus one otherwise.
  tessaro_core::Environment extract() const;
};

}  // namespace tessaro_serializer::versions::v1

// The table of fuzz targets (targets.def) as C++: one function per target, and the list of them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tessaro_fuzz {

using Input = std::span<const std::uint8_t>;

#define TESSARO_FUZZ_TARGET(name, kind) void fuzz_##name(Input input);
#include "targets.def"
#undef TESSARO_FUZZ_TARGET

struct Target {
  std::string_view name;
  void (*run)(Input);
};

inline constexpr Target kTargets[] = {
#define TESSARO_FUZZ_TARGET(name, kind) {#name, &fuzz_##name},
#include "targets.def"
#undef TESSARO_FUZZ_TARGET
};

}  // namespace tessaro_fuzz

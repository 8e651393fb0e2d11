/*
 * Picks the instruction set once per process: the processor's highest, capped by the environment
 * setting. `isa` warns about an unknown name, then passes the setting to `isa_choice`, which
 * ignores such a name by itself.
 */
#include "util/isa.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "error/fault.hpp"
#include "types/excerpt.hpp"

namespace tessaro_util {
namespace {

Isa read_cpu() noexcept {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return Isa::avx512f;
  if (__builtin_cpu_supports("avx2")) return Isa::avx2;
  return Isa::sse2;  // every x86-64 processor has it
#else
  return Isa::generic;  // the compiler's vectors on the target's own baseline
#endif
}

}  // namespace

std::optional<Isa> isa_named(std::string_view name) noexcept {
  const auto* found = std::find(kIsaNames.begin(), kIsaNames.end(), name);
  if (found == kIsaNames.end()) return std::nullopt;
  // The position is the enumerator's value because the names and the enum expand from the same
  // list in the same order.
  return static_cast<Isa>(found - kIsaNames.begin());
}

Isa isa_choice(Isa cpu, const char* setting) noexcept {
  const std::optional<Isa> named = setting != nullptr ? isa_named(setting) : std::nullopt;
  // Enumerators compare by rank: on an avx2 processor, sse2 gives sse2 and avx512f still gives
  // avx2.
  return named ? std::min(cpu, *named) : cpu;
}

Isa cpu_isa() noexcept {
  static const Isa cpu = read_cpu();
  return cpu;
}

std::string unknown_isa_warning(std::string_view setting) {
  std::string text = "tessaro: TESSARO_ISA '";
  tessaro_types::append_excerpt(text, setting);
  text += "' names no instruction set and is ignored; it takes ";
  for (std::size_t k = 0; k < kIsaNames.size(); ++k) {
    text += k == 0 ? "" : k + 1 < kIsaNames.size() ? ", " : " or ";
    text += kIsaNames[k];
  }
  text += '\n';
  return text;
}

Isa isa() noexcept {
  static const Isa chosen = [] {
    const char* setting = std::getenv("TESSARO_ISA");
    if (setting != nullptr && !isa_named(setting)) {
      // `isa` is noexcept, so a bad_alloc leaving this initializer would end the process.
      try {
        tessaro_error::write_to_standard_error(unknown_isa_warning(setting));
      } catch (const std::bad_alloc&) {
        // No memory for the line: the setting is ignored without it.
      }
    }
    return isa_choice(cpu_isa(), setting);
  }();
  return chosen;
}

}  // namespace tessaro_util

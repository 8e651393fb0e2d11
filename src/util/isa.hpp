// The instruction sets the vector loops are written for, and the one place that decides which of
// them this process runs: the processor's, read once, lowered by TESSARO_ISA.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro_util {

// The sets, one row each, lowest first; each holds those before it (`scalar` is the plain loops,
// which every processor runs). Adding a set is adding its row and its test in read_cpu (isa.cpp).
#if defined(__x86_64__)
#define TESSARO_ISAS(X) X(scalar) X(sse2) X(avx2) X(avx512f)
#else
#define TESSARO_ISAS(X) X(scalar) X(generic)
#endif

enum class Isa : std::uint8_t {
#define TESSARO_ISA_ENUMERATOR(set) set,
  TESSARO_ISAS(TESSARO_ISA_ENUMERATOR)
#undef TESSARO_ISA_ENUMERATOR
};

inline constexpr std::array kIsaNames = {
#define TESSARO_ISA_NAME(set) std::string_view(#set),
    TESSARO_ISAS(TESSARO_ISA_NAME)
#undef TESSARO_ISA_NAME
};

constexpr std::string_view isa_name(Isa set) noexcept { return kIsaNames[static_cast<std::size_t>(set)]; }

// The set of a name of the list; none for any other text.
std::optional<Isa> isa_named(std::string_view name) noexcept;

// The highest set of a processor whose highest is `cpu` when TESSARO_ISA is `setting` (null when
// unset): the lower of the two. A setting that names no set changes nothing; one that names a set
// the processor lacks never raises the choice above `cpu`.
Isa isa_choice(Isa cpu, const char* setting) noexcept;

// The line written to standard error when TESSARO_ISA is `setting`, a text that names no set:
// "tessaro: TESSARO_ISA '{setting}' names no instruction set and is ignored; it takes scalar, sse2,
// avx2 or avx512f" (the sets of this build), the setting quoted as error messages quote input.
std::string unknown_isa_warning(std::string_view setting);

// The highest set of this processor, and the highest this process runs: isa_choice of it and the
// environment's TESSARO_ISA, both read once, on first use (as the module is loaded); a setting that
// names no set is told of then, once, by unknown_isa_warning's line.
Isa cpu_isa() noexcept;
Isa isa() noexcept;

// Whether this process runs loops written for `set`; a name of no set is never run.
inline bool isa_allows(Isa set) noexcept { return set <= isa(); }
inline bool isa_allows(std::string_view name) noexcept {
  const std::optional<Isa> set = isa_named(name);
  return set && isa_allows(*set);
}

}  // namespace tessaro_util

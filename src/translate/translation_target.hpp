// The translation formats. No library operation takes one: the values are there for Python code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessaro_translate {

enum class TranslationTarget : std::uint8_t { Qubo = 0, Lp = 1, Mps = 2, Bqm = 3, Cqm = 4 };

// The display texts, in value order.
inline constexpr std::array<const char*, 5> kTranslationTargetTexts = {"Qubo", "Lp", "Mps", "Bqm", "Cqm"};

constexpr std::string_view to_string(TranslationTarget target) noexcept {
  return kTranslationTargetTexts[static_cast<std::size_t>(target)];
}

}  // namespace tessaro_translate

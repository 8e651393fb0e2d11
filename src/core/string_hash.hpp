// A string hash that also takes string views, so maps keyed by text are searched without a copy.
#pragma once

#include <functional>
#include <string_view>

namespace tessaro_core {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

}  // namespace tessaro_core

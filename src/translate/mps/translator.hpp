// The MPS translator: MPS text into a model.
#pragma once

#include <string_view>

#include "core/model.hpp"

namespace tessaro_translate::mps {

struct MpsTranslator {
  // `read_mps`, then `build_mps_model`.
  static tessaro_core::Model translate(std::string_view text);
};

}  // namespace tessaro_translate::mps

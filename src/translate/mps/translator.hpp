// The MPS translator: MPS text into a model and a model into MPS text or an MPS file.
#pragma once

#include <optional>
#include <string>

#include "core/model.hpp"

namespace tessaro_translate::mps {

struct MpsTranslator {
  // `read_mps_consuming`, then `build_mps_model`.
  static tessaro_core::Model translate(std::string text);
  // The MPS text of `model` without a path; with one, the text written to that file and nothing
  // returned. A model that cannot be written touches no file.
  static std::optional<std::string> back_translate(const tessaro_core::Model& model,
                                                   std::optional<std::string> path = std::nullopt);
  static std::string build_string(const tessaro_core::Model& model);
  static void write_file(std::string text, const std::string& path);
};

}  // namespace tessaro_translate::mps

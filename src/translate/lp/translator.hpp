// The LP translator: LP text into a model and a model into LP text or an LP file.
#pragma once

#include <optional>
#include <string>

#include "core/model.hpp"

namespace tessaro_translate::lp {

struct LpTranslator {
  // `read_lp`, then `build_lp_model`.
  static tessaro_core::Model translate(std::string text);
  // The LP text of `model` without a path; with one, the text written to that file and nothing
  // returned.
  static std::optional<std::string> back_translate(const tessaro_core::Model& model,
                                                   std::optional<std::string> path = std::nullopt);
  static std::string build_string(const tessaro_core::Model& model);
  static void write_file(std::string text, const std::string& path);
};

}  // namespace tessaro_translate::lp

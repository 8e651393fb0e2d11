/*
 * Opens artifact bytes into a decompressed container and compares artifact tags for the frame's
 * templates.
 */
#include "transform/frame.hpp"

#include "error/error.hpp"

namespace tessaro_transform {

tessaro_serializer::Versioned artifact_container(std::span<const std::uint8_t> bytes) {
  try {
    return tessaro_serializer::decompress_versioned(tessaro_serializer::versioned_from_bytes(bytes));
  } catch (const tessaro_serializer::IoError& error) {
    // Only IoError is translated here; any other exception from reading the envelope or
    // decompressing passes through unchanged.
    throw tessaro_serializer::compression_error(error);
  }
}

void check_artifact_tag(std::string_view tag, const std::string& found) {
  if (found != tag) {
    throw tessaro_transpiler::compilation_error(
        tessaro_transpiler::TransformationError::artifact_type_mismatch(std::string(tag), found));
  }
}

}  // namespace tessaro_transform

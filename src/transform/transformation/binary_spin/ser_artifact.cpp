/*
 * Carries a binary-spin artifact into its message and back. The name map travels as two parallel
 * lists joined by position alone, and the two types travel as text, so both lists have to be
 * filled in the same loop.
 */
#include "transform/transformation/binary_spin/ser_artifact.hpp"

#include <algorithm>

#include "serializer/encode.hpp"
#include "serializer/utils.hpp"

namespace tessaro_transform::transformation::binary_spin {

SerBinSpinArtifact SerBinSpinArtifact::create(const BinarySpinPassArtifact& artifact) {
  SerBinSpinArtifact message;
  message.keys.reserve(artifact.names.size());
  message.vals.reserve(artifact.names.size());
  for (const auto& [old_name, new_name] : artifact.names) {
    message.keys.push_back(old_name);
    message.vals.push_back(new_name);
  }
  message.old_vtype = std::string(tessaro_types::to_string(artifact.old_vtype));
  message.new_vtype = std::string(tessaro_types::to_string(artifact.new_vtype));
  return message;
}

BinarySpinPassArtifact SerBinSpinArtifact::decode_from_bytes(std::span<const std::uint8_t> bytes) {
  SerBinSpinArtifact message = tessaro_serializer::parse_message<SerBinSpinArtifact>(bytes);
  BinarySpinPassArtifact artifact;
  artifact.new_vtype = tessaro_serializer::vtype_from_text(message.new_vtype);
  artifact.old_vtype = tessaro_serializer::vtype_from_text(message.old_vtype);
  // With three keys and two values n is 2: the third key is dropped, and no index runs past the
  // end of the shorter list.
  const std::size_t n = std::min(message.keys.size(), message.vals.size());
  artifact.names.reserve(n);
  // Assigning through the index lets a later duplicate overwrite the earlier value instead of
  // being ignored.
  for (std::size_t k = 0; k < n; ++k) artifact.names[std::move(message.keys[k])] = std::move(message.vals[k]);
  return artifact;
}

}  // namespace tessaro_transform::transformation::binary_spin

// The byte container: the version envelope, then the compression envelope. A payload read out of
// it, stored again uncompressed under the same version, reads back the same.
#include "serializer/compress.hpp"
#include "fuzz_support.hpp"

namespace tessaro_fuzz {

void fuzz_container(Input input) {
  const auto container = accepted([&] { return container_of(input); }, {kVersionFault});
  if (!container) return;
  const std::uint32_t version = static_cast<std::uint32_t>(container->version.value_or(tessaro_serializer::Version::V0));
  const Bytes stored = tessaro_serializer::versioned_to_bytes(
      version, tessaro_serializer::compressed_to_bytes(
                   {.compressed = false, .data = container->data.copy()}));
  const auto again = strictly("reading the stored payload", [&] { return container_of(stored); });
  if (again.data != container->data) finding("the stored payload read back different");
}

}  // namespace tessaro_fuzz

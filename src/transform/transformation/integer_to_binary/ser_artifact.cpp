/*
 * Turns the artifact's two maps into parallel key and value lists and back. Encoding pushes each
 * key and its value in the same step, so position k of one list belongs to position k of the
 * other. Decoding parses the message and joins the lists again by position, for the two outer maps
 * and for the weights nested in each entry.
 */
#include "transform/transformation/integer_to_binary/ser_artifact.hpp"

#include <algorithm>
#include <utility>

#include "serializer/encode.hpp"

namespace tessaro_transform::transformation::integer_to_binary {

SerIntegerToBinaryArtifact SerIntegerToBinaryArtifact::create(const IntegerToBinaryArtifact& artifact) {
  SerIntegerToBinaryArtifact message;
  message.varmap_keys.reserve(artifact.varmap.size());
  message.varmap_vals.reserve(artifact.varmap.size());
  for (const auto& [name, weights] : artifact.varmap) {
    message.varmap_keys.push_back(name);
    // Appended before the weights are looked at, so an integer without binaries still gets an
    // entry and both lists stay equally long.
    SerVarMapEntry& entry = message.varmap_vals.emplace_back();
    entry.keys.reserve(weights.size());
    entry.vals.reserve(weights.size());
    for (const auto& [binary, weight] : weights) {
      entry.keys.push_back(binary);
      entry.vals.push_back(weight);
    }
  }
  message.offsetmap_keys.reserve(artifact.offsetmap.size());
  message.offsetmap_vals.reserve(artifact.offsetmap.size());
  for (const auto& [name, offset] : artifact.offsetmap) {
    message.offsetmap_keys.push_back(name);
    // The cast wraps modulo 2^64: an offset of -3 is stored as 18446744073709551613, which
    // decoding casts back to -3.
    message.offsetmap_vals.push_back(static_cast<std::uint64_t>(offset));
  }
  return message;
}

namespace {

// keys[k] to convert(vals[k]) up to the shorter list; a repeated key takes its last value.
template <class Map, class Value, class Convert>
void pair_up(Map& map, std::vector<std::string>& keys, std::vector<Value>& vals, Convert convert) {
  // With 3 keys and 2 values n is 2: the third key is dropped and neither index leaves its list.
  const std::size_t n = std::min(keys.size(), vals.size());
  map.reserve(n);
  // Keys and values are moved out, so the caller's lists are spent afterwards.
  for (std::size_t k = 0; k < n; ++k) map[std::move(keys[k])] = convert(std::move(vals[k]));
}

}  // namespace

IntegerToBinaryArtifact SerIntegerToBinaryArtifact::decode_from_bytes(std::span<const std::uint8_t> bytes) {
  SerIntegerToBinaryArtifact message = tessaro_serializer::parse_message<SerIntegerToBinaryArtifact>(bytes);
  IntegerToBinaryArtifact artifact;
  pair_up(artifact.varmap, message.varmap_keys, message.varmap_vals, [](SerVarMapEntry entry) {
    IntegerToBinaryArtifact::Weights weights;
    pair_up(weights, entry.keys, entry.vals, [](std::uint64_t weight) { return weight; });
    return weights;
  });
  // The two's complement read back into the signed offset.
  pair_up(artifact.offsetmap, message.offsetmap_keys, message.offsetmap_vals,
          [](std::uint64_t offset) { return static_cast<std::int64_t>(offset); });
  return artifact;
}

}  // namespace tessaro_transform::transformation::integer_to_binary

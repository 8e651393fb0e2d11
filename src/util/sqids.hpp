// Sqids short ids: a list of unsigned numbers becomes a short string of letters and digits.
//
// Used for fallback variable names and short pass names. The alphabet is the scheme's default
// 62 characters, there is no minimum length, and ids containing a blocklisted word are encoded
// again from the next offset.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro_util {

// An encoder with the default alphabet and its own blocklist.
class SqidsEncoder {
 public:
  // Words shorter than three characters, or with characters outside the alphabet, never match
  // and are dropped; matching ignores case.
  explicit SqidsEncoder(std::span<const std::string_view> blocklist);

  // The id of `numbers`; empty for no numbers. Raises a fault if every offset gives a blocked id.
  std::string encode(std::span<const uint64_t> numbers) const;

 private:
  bool is_blocked(std::string_view id) const;

  std::vector<std::string> exact_;     // three characters: block an id equal to the word
  std::vector<std::string> at_ends_;   // longer, with a digit: block an id starting or ending so
  std::vector<std::string> anywhere_;  // longer, letters only: block an id containing the word
};

// The id of `numbers` under the default blocklist (built once, on first use).
std::string sqids_encode(std::span<const uint64_t> numbers);

}  // namespace tessaro_util

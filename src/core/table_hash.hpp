// The hash of the tables keyed by text from outside (names from files, from bytes and from Python),
// keyed with the process's hash key, so that whoever lacks the key cannot choose names that all
// fall into one slot and make every lookup walk all the others. Its values are never seen or
// stored, and no order that shows depends on them (ordered tables keep insertion order). Tables
// keyed by variable ids keep the identity: the environment hands ids out in order, and a decoded
// environment may leave no more ids unused than its message lists, so ids come dense.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/siphash.hpp"

namespace tessaro_core {

struct HashKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

// Derives the process key from the 16 random bytes that the kernel hands each program it starts;
// called once, by process_hash_key.
HashKey derive_hash_key() noexcept;

// Random for each process and the same all through it, in every module that links this library
// (the extension and any other that the process loads): each derives it from the same bytes.
// Inline, so that a table's hash reads the key where it stands instead of calling out for it.
inline const HashKey& process_hash_key() noexcept {
  static const HashKey key = derive_hash_key();
  return key;
}

// SipHash-1-3 of the text under the process key. Takes string views, so maps keyed by text are
// searched without a copy.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    const HashKey& key = process_hash_key();
    return tessaro_util::siphash13(key.k0, key.k1, text);
  }
};

}  // namespace tessaro_core

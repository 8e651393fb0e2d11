// The hashes of the tables keyed by outside data: names from files and from Python, ids from
// decoded bytes. Both are keyed with the process's hash key, so that whoever lacks the key cannot
// choose keys that all fall into one slot and make every lookup walk all the others. Neither value
// is ever seen or stored: a table's order never depends on it (ordered tables keep insertion order).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/siphash.hpp"

namespace tessaro_core {

struct HashKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

// Random for each process and the same all through it, in every module that links this library
// (the extension and any other that the process loads): derived from the 16 random bytes that the
// kernel hands each program it starts.
const HashKey& process_hash_key() noexcept;

// SipHash-1-3 of the text under the process key. Takes string views, so maps keyed by text are
// searched without a copy.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    const HashKey& key = process_hash_key();
    SipHasher13 hasher(key.k0, key.k1);
    hasher.write(text);
    return hasher.finish();
  }
};

// Integer ids (variable ids, term indices): the id and the first key word multiplied by the second
// (made odd) in 128 bits, the halves folded together. Every bit of the id reaches the low bits that
// pick a slot, by way of key bits that are not known outside the process; one multiplication, as
// the lookups of every product go through it.
struct IdHash {
  std::size_t operator()(std::uint64_t id) const noexcept {
    const HashKey& key = process_hash_key();
    const unsigned __int128 product = static_cast<unsigned __int128>(id ^ key.k0) * (key.k1 | 1);
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
  }
};

}  // namespace tessaro_core

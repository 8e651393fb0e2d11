#include "core/table_hash.hpp"

#include <sys/auxv.h>

#include <cstring>

namespace tessaro_core {

HashKey derive_hash_key() noexcept {
  HashKey key{};
  // The bytes also seed the C library's stack guard: the key is a hash of them, never the bytes.
  const auto* bytes = reinterpret_cast<const unsigned char*>(getauxval(AT_RANDOM));
  tessaro_util::SipHasher13 hasher(0x74657373'61726f31ULL, 0x68617368'6b657931ULL);
  if (bytes != nullptr) hasher.write(bytes, 16);
  key.k0 = hasher.finish();
  hasher.write_uint64(key.k0);
  key.k1 = hasher.finish();
  return key;
}

}  // namespace tessaro_core

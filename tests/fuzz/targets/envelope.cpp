// The decoding of the "PTA1" envelope of Python-written passes' artifacts (with its nested "PTB1"
// envelope), and its round trip.
#include "fuzz_support.hpp"
#include "transpiler/envelope.hpp"

namespace tessaro_fuzz {

void fuzz_envelope(Input input) {
  read_and_round_trip(
      input, {}, [](Input bytes) { return tessaro_transpiler::ArtifactEnvelope::decode(bytes); },
      [](const tessaro_transpiler::ArtifactEnvelope& envelope) { return envelope.encode(); });
}

}  // namespace tessaro_fuzz

// The faults a read of the timing message accepts: times that no instant after the epoch holds.
#pragma once

#include "fuzz_support.hpp"

#define TESSARO_FUZZ_TIMING_FAULTS \
  "cannot convert float seconds to Duration: ", "overflow when adding duration to instant"

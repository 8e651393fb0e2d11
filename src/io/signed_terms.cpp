/*
 * Writes a coefficient's number text without its minus, which append_signed puts before it.
 */
#include "io/signed_terms.hpp"

#include "types/number_text.hpp"

namespace tessaro_io {

void append_magnitude(std::string& out, double coefficient) {
  tessaro_types::append_plain(out, written_negative(coefficient) ? -coefficient : coefficient);
}

}  // namespace tessaro_io

/*
 * Raises the error that stops number() before a name past the limit is stored.
 */
#include "core/name_numbering.hpp"

#include "error/error.hpp"

namespace tessaro_core {

void NameNumbering::throw_full() {
  throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Internal, "more than 2^32 - 2 distinct names");
}

}  // namespace tessaro_core

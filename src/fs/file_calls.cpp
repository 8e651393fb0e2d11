/*
 * Turns an error number or a NUL in a path into a thrown FileError.
 */
#include "fs/file_calls.hpp"

#include "error/error.hpp"

namespace tessaro_fs {

void fail_os(int errnum) { throw FileError(tessaro_error::os_error_text(errnum)); }

void fail_nul_in_name() { throw FileError("file name contained an unexpected NUL byte"); }

}  // namespace tessaro_fs

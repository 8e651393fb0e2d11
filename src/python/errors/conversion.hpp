// Library errors at the Python boundary: each kind raises one exception class with the error's
// text as its message.
#pragma once

#include "error/error.hpp"
#include "python/errors/python_exception.hpp"

namespace tessaro_python::errors {

// The exception of `error`: a pending exception of its kind's class (IndexError for
// `IndexOutOfBounds`); for `WithCause`, the exception of the inner error, made at once, with the
// captured exception as its cause. Works on a thread without the interpreter lock too.
PythonException to_python_exception(tessaro_error::TessaroError error);

}  // namespace tessaro_python::errors

#include "unwind/panic.hpp"

#include <cxxabi.h>

#include <exception>
#include <new>
#include <stdexcept>

#include "error/error.hpp"
#include "error/fault.hpp"
#include "unwind/forced_unwind.hpp"

namespace tessaro_unwind {
namespace {

[[noreturn]] void throw_internal_panic(const std::string& message) {
  std::string text = "internal panic: ";
  text += message;
  throw InternalPanic(std::move(text));
}

}  // namespace

TESSARO_CATCHES_FORCED_UNWIND void rethrow_as_internal_panic(const std::source_location& where) {
  try {
    throw;
  } catch (const tessaro_error::Fault& fault) {
    // Reported where it was raised.
    throw_internal_panic(fault.message());
  } catch (const std::length_error& error) {
    // A container asked for more than it can hold.
    tessaro_error::report_fault(error.what(), where);
    throw_internal_panic(error.what());
  } catch (...) {
    throw;  // a library error, an exception result, std::bad_alloc, the forced unwind, another's
  }
}

}  // namespace tessaro_unwind

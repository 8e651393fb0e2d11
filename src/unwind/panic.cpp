/*
 * Turns a caught fault or length error into a thrown `InternalPanic`, with one helper building the
 * text for both.
 */
#include "unwind/panic.hpp"

#include <stdexcept>

#include "error/fault.hpp"

namespace tessaro_unwind {
namespace {

[[noreturn]] void throw_panic_of(const std::string& message) {
  std::string text = "internal panic: ";
  text += message;
  throw InternalPanic(std::move(text));
}

}  // namespace

void throw_internal_panic(const tessaro_error::Fault& fault) { throw_panic_of(fault.message()); }

void throw_internal_panic(const std::length_error& error, const std::source_location& where) {
  // The report gets the bare text; the prefix goes only into the exception.
  tessaro_error::report_fault(error.what(), where);
  throw_panic_of(error.what());
}

}  // namespace tessaro_unwind

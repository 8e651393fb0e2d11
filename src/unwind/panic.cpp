#include "unwind/panic.hpp"

#include <cxxabi.h>

#include <exception>
#include <new>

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
  } catch (const ExceptionResult&) {
    throw;
  } catch (const tessaro_error::TessaroError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (const std::exception& error) {
    tessaro_error::report_fault(error.what(), where);
    throw_internal_panic(error.what());
  } catch (...) {
    tessaro_error::report_fault(kPayloadWithoutText, where);
    throw_internal_panic(kPayloadWithoutText);
  }
}

}  // namespace tessaro_unwind

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "error/error.hpp"
#include "error/fault.hpp"
#include "unwind/own_exceptions.hpp"
#include "unwind/panic.hpp"

namespace {

using tessaro_unwind::catch_internal_panic;
using tessaro_unwind::InternalPanic;

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

TEST(PanicGuard, PassesTheResultThrough) {
  int value = 7;
  int& same = catch_internal_panic([&]() -> int& { return value; });
  EXPECT_EQ(&same, &value);
  EXPECT_EQ(catch_internal_panic([] { return std::string("result"); }), "result");
}

struct FaultCase {
  const char* name;
  std::function<void()> work;
  std::string message;  // of the InternalPanic
  bool guard_reports;   // the guard writes the report (nobody did where it was thrown)
};

TEST(PanicGuard, TurnsEveryFaultIntoOneInternalPanic) {
  const std::vector<FaultCase> cases = {
      {"fault", [] { tessaro_error::raise_fault("boom"); }, "internal panic: boom", false},
      {"empty message", [] { tessaro_error::raise_fault(""); }, "internal panic: ", false},
      {"nested guards",
       [] { catch_internal_panic([] { catch_internal_panic([] { tessaro_error::raise_fault("deep"); }); }); },
       "internal panic: deep", false},
      {"escaping std::length_error", [] { throw std::length_error("vector::reserve"); },
       "internal panic: vector::reserve", true},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    std::string message;
    const int line = __LINE__ + 2;  // the guard's line
    try {
      catch_internal_panic(c.work);
    } catch (const InternalPanic& panic) {
      message = panic.message();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(count(err, "hit an internal fault"), 1u) << err;
    const std::string fault_message = c.message.substr(std::string("internal panic: ").size());
    if (!fault_message.empty()) {
      EXPECT_EQ(count(err, fault_message), 1u) << err;
    }
    // A fault that nobody reported is reported where the guard caught it.
    EXPECT_EQ(err.find("unwind_test.cpp:" + std::to_string(line)) != std::string::npos, c.guard_reports) << err;
  }
}

struct Passed : tessaro_unwind::ExceptionResult {
  int tag = 3;
};

TEST(PanicGuard, PassesErrorResultsUnchanged) {
  testing::internal::CaptureStderr();
  try {
    catch_internal_panic([] { throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Decoding, "t"); });
    ADD_FAILURE() << "nothing thrown";
  } catch (const tessaro_error::TessaroError& error) {
    EXPECT_EQ(error.kind(), tessaro_error::ErrorKind::Decoding);
    EXPECT_EQ(error.text(), "t");
  }
  try {
    catch_internal_panic([] { throw InternalPanic("internal panic: inner"); });
    ADD_FAILURE() << "nothing thrown";
  } catch (const InternalPanic& panic) {
    EXPECT_EQ(panic.message(), "internal panic: inner");
  }
  EXPECT_THROW(catch_internal_panic([] { throw Passed(); }), Passed);
  EXPECT_THROW(catch_internal_panic([] { throw std::bad_alloc(); }), std::bad_alloc);
  // Exceptions of other code are none of the guard's: the caller decides.
  EXPECT_THROW(catch_internal_panic([] { throw std::out_of_range("index 3 of 0"); }), std::out_of_range);
  EXPECT_THROW(catch_internal_panic([] { throw 42; }), int);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Another library's exception, thrown under the guard and a handler of the system's own exceptions:
// neither takes it, so the runtime finds no handler and ends the process at the throw, before any
// frame is unwound. On a thread of its own, whose start has no handler either.
TEST(PanicGuardDeathTest, AnotherLibrarysExceptionEndsTheProcessAtItsThrow) {
  const auto throw_under_the_guards = [] {
    struct Unwound {
      ~Unwound() { std::fputs("a frame was unwound\n", stderr); }
    };
    try {
      const Unwound outer;
      catch_internal_panic([] {
        const Unwound inner;
        throw std::runtime_error("another library's");
      });
    } TESSARO_CATCH_OWN(std::fputs("taken for the system's own\n", stderr);)
  };
  EXPECT_DEATH(std::thread(throw_under_the_guards).join(),
               "^terminate called after throwing an instance of 'std::runtime_error'\n"
               "  what\\(\\):  another library's\n$");
}

}  // namespace

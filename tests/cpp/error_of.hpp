// Runs an action and gives the plain text of the TessaroError it throws, "" when none.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "error/error.hpp"
#include "error/fault.hpp"

// Runs an action and gives `read` of the TessaroError it throws, `none` when none.
template <typename F, typename Read>
std::string read_error_of(F&& action, Read&& read, std::string none = "") {
  try {
    action();
  } catch (const tessaro_error::TessaroError& error) {
    return read(error);
  }
  return none;
}

template <typename F>
std::string error_of(F&& action) {
  return read_error_of(action, [](const tessaro_error::TessaroError& error) { return error.plain_text(); });
}

// How an action ends: "fault: " and the message of an internal fault (its report kept out of the
// test's output), the plain text of a TessaroError, or "" when it returns.
template <typename F>
std::string outcome_of(F&& action) {
  testing::internal::CaptureStderr();
  std::string outcome;
  try {
    outcome = error_of(action);
  } catch (const tessaro_error::Fault& fault) {
    outcome = "fault: " + fault.message();
  }
  testing::internal::GetCapturedStderr();
  return outcome;
}

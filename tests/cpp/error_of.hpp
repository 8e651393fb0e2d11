// Runs an action and gives the plain text of the TessaroError it throws, "" when none.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "error/error.hpp"
#include "error/fault.hpp"

template <typename F>
std::string error_of(F&& action) {
  try {
    action();
  } catch (const tessaro_error::TessaroError& error) {
    return error.plain_text();
  }
  return "";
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

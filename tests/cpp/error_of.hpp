// Runs an action and gives the plain text of the TessaroError it throws, "" when none.
#pragma once

#include <string>

#include "error/error.hpp"

template <typename F>
std::string error_of(F&& action) {
  try {
    action();
  } catch (const tessaro_error::TessaroError& error) {
    return error.plain_text();
  }
  return "";
}

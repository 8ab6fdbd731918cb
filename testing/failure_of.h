// For tests: the failure that a piece of code ends the run with.
#pragma once

#include <functional>

#include "base/failure.h"

namespace tallo::testing {

// The RunFailure that `code` throws; error 0 when it returns.
inline RunFailure FailureOf(const std::function<void()>& code) {
  try {
    code();
  } catch (const RunFailure& failure) {
    return failure;
  }
  return {0, 0, ""};
}

// The error number that `code` ends the run with, or 0 when it returns.
inline int ErrorOf(const std::function<void()>& code) { return FailureOf(code).error; }

}  // namespace tallo::testing

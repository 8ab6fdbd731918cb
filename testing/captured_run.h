// A run of tallo in the test's own process, for the tests that read what it
// says: what it would show on standard output goes nowhere, and what it says
// on standard error is kept.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "driver/run.h"

namespace tallo::testing {

struct CapturedRun {
  int status = -1;
  std::string errors;  // standard error
};

// Runs `state` to its end.
inline CapturedRun RunCaptured(RunState& state) {
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  state.output_fd = null_fd;
  CapturedRun run;
  ::testing::internal::CaptureStderr();
  run.status = RunTallo(state);
  run.errors = ::testing::internal::GetCapturedStderr();
  ::close(null_fd);
  return run;
}

}  // namespace tallo::testing

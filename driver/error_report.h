// The error report of a failed run: the report line on the console, or on
// standard error off a terminal, and the line in words on standard error.
#pragma once

#include "base/failure.h"
#include "screens/console.h"

namespace tallo {

// The report line at the cursor, on a new line, in light grey on black, when
// a terminal shows the console; else as a plain line on standard error. The
// line in words follows on standard error.
void ShowFailure(Console& console, const RunFailure& failure);

}  // namespace tallo

// The bulletin file the board shows its callers: a control line, the period
// covered, and a box-drawn table of the 30 most-downloaded files in two
// halves, its bottom border followed by the title line.
#pragma once

#include "driver/run_state.h"

namespace tallo {

// Reads the first 30 entries of the ranked list file back and writes the
// whole bulletin. Leaves the ranked list open for reading and the count
// file's record buffer holding the header record.
void WriteBulletin(RunState& state);

}  // namespace tallo

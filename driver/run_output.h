// The run's output, standard output unless a test gives another: where a
// dry run shows the bulletin, where the list of counts and the verbose line
// go. Written as it goes, never closed by the run.
#pragma once

#include "base/text_file.h"

namespace tallo {

// A writer of the descriptor `fd`, at the place where it stands.
TextWriter RunOutput(int fd);

}  // namespace tallo

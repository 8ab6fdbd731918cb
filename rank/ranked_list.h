// The ranked list file "dnld.log" that carries the ranking to the bulletin.
#pragma once

#include "driver/run_state.h"

namespace tallo {

void WriteRankedList(RunState& state);

}  // namespace tallo

// The ranked list file: not yet built; the run calls it in its place.
#include "rank/ranked_list.h"

namespace tallo {

void WriteRankedList(RunState&) {}

}  // namespace tallo

// The bulletin writer: not yet built; the run calls it in its place.
#include "bulletin/bulletin_writer.h"

namespace tallo {

void WriteBulletin(RunState&) {}

}  // namespace tallo

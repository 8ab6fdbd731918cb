// The command tail: the program's arguments as the one text that names the
// bulletin.
#pragma once

#include <string>

namespace tallo {

// The arguments joined with single blanks, leading blanks removed,
// everything else as typed.
std::string CommandTail(int argc, const char* const* argv);

}  // namespace tallo

// Joining the arguments into the command tail.
#include "driver/command_tail.h"

#include <algorithm>

namespace tallo {

std::string CommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail.substr(std::min(tail.find_first_not_of(' '), tail.size()));
}

}  // namespace tallo

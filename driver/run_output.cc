// The writer of the run's output.
#include "driver/run_output.h"

namespace tallo {

TextWriter RunOutput(int fd) {
  TextWriter output;
  output.name = "standard output";
  output.fd = fd;
  StartTextFile(output, /*sequential=*/true);
  return output;
}

}  // namespace tallo

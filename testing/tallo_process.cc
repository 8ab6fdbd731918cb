// Starting the built tallo with fork and exec.
#include "testing/tallo_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tallo::testing {

pid_t StartTallo(const std::string& board_dir, const std::string& stderr_path) {
  const std::string binary = TALLO_BINARY;
  const std::string error_path = stderr_path.empty() ? "/dev/null" : stderr_path;
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    int in = ::open("/dev/null", O_RDWR);
    int err = ::open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0 || ::chdir(board_dir.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(in, 1);
    ::dup2(err, 2);
    ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

int WaitForTallo(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return status;
}

int ExitOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return 1000 + WTERMSIG(wait_status);
}

}  // namespace tallo::testing

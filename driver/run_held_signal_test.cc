// A stop signal that comes during a night's commit waits until the night is
// done: the board directory's last sync, which makes the night's renames
// stand, comes before the run ends by the signal. strace's account of the
// run shows it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::TempBoard;

// The night, under strace: its calls, each descriptor with its path, into
// `trace`, and SIGTERM sent at `inject` ("renameat:when=1", say) if given.
testing::Finished TracedNight(const TempBoard& board, const std::string& trace,
                              const std::string& inject) {
  testing::Launch launch;
  launch.dir = board.dir();
  launch.args = {"--set-aside"};
  launch.through = {"/usr/bin/strace", "-f", "-qq", "-y", "-o", trace};
  if (!inject.empty()) {
    launch.through.push_back("-e");
    launch.through.push_back("inject=" + inject);
  }
  launch.through.push_back("--");
  // A build with AddressSanitizer keeps its leak check, which cannot work
  // under ptrace, to itself.
  std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0"};
  for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  launch.environment = environment;
  return testing::RunProgram(launch);
}

// The lines of the trace from the first that holds `from` on.
std::vector<std::string> TraceFrom(const std::string& trace, const std::string& from) {
  std::ifstream in(trace);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!lines.empty() || line.find(from) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST(RunHeldSignal, TheBoardsLastSyncComesBeforeAHeldSignalEndsTheRun) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  if (TALLO_EMULATED) {
    GTEST_SKIP() << "under an emulator strace sees the emulator's system calls, not the "
                    "program's";
  }
  TempBoard board;
  board.Write("callers.log", testing::DownloadRounds({"A.ZIP", "B.ZIP"}, 2));
  const std::string dir = std::filesystem::canonical(board.dir()).string();
  TempBoard scratch;
  const std::string trace = scratch.Path("trace");
  // SIGTERM as the bulletin is renamed into place, the commit's first rename.
  testing::Finished run =
      TracedNight(board, trace, "renameat:signal=" + std::to_string(SIGTERM) + ":when=1");
  // strace ends as its tracee did: by the signal.
  EXPECT_EQ(run.status, 1000 + SIGTERM) << run.errors;
  EXPECT_NE(run.errors.find("the counts are saved"), std::string::npos) << run.errors;
  // From the call the signal came at on.
  const std::vector<std::string> after = TraceFrom(trace, " renameat(");
  ASSERT_FALSE(after.empty()) << testing::ReadFileBytes(trace);
  // The board's renames, then its directory's sync, then the signal's end.
  std::size_t last_rename = 0, last_sync = 0, killed = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    const std::string& line = after[i];
    if (line.find(" renameat") != std::string::npos) last_rename = i;
    if (line.find(" fsync(") != std::string::npos &&
        line.find("<" + dir + ">)") != std::string::npos) {
      last_sync = i;
    }
    if (line.find("+++ killed by SIGTERM") != std::string::npos) killed = i;
  }
  EXPECT_GT(last_rename, 0u);
  EXPECT_GT(last_sync, last_rename);
  EXPECT_GT(killed, last_sync);
}

}  // namespace
}  // namespace tallo

// Nights of the built program with --set-aside on a board that writes its
// caller log all the while: one 80-byte record a millisecond, each with a
// number of its own, appended by a process of the board's user that opens
// the log anew every few records (so that now and then it still writes
// into the log it opened before the set-aside). Every record written is
// found again, and each record of a dated log is counted exactly once.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::TempBoard;

constexpr int kFileNames = 37;
// How many records the board writes through one open of its log.
constexpr int kRecordsPerOpen = 8;

std::string BoardRecord(long number) {
  char text[80];
  std::snprintf(text, sizeof text, "  >  File [F%02ld.ZIP] downloaded #%09ld", number % kFileNames,
                number);
  return testing::CallerRecord(text);
}

// The number a record of BoardRecord carries, or -1 for any other record.
long NumberOf(std::string_view record) {
  std::size_t hash = record.find('#');
  if (hash == std::string_view::npos) return -1;
  return std::stol(std::string(record.substr(hash + 1, 9)));
}

// A process of the board's user appending to the board's log, creating it
// when it is missing, as a board program does.
class AppendingBoard {
 public:
  AppendingBoard(const std::string& dir, uid_t user, gid_t group) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      if (::getuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)) {
        ::_exit(1);
      }
      static volatile sig_atomic_t stop = 0;
      ::signal(SIGTERM, [](int) { stop = 1; });
      const std::string log = dir + "/callers.log";
      long written = 0;
      while (!stop) {
        int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) ::_exit(2);
        for (int i = 0; i < kRecordsPerOpen && !stop; ++i) {
          std::string record = BoardRecord(written);
          if (::write(fd, record.data(), record.size()) != 80) ::_exit(3);
          ++written;
          ::usleep(1000);
        }
        ::close(fd);
      }
      (void)!::write(ends[1], &written, sizeof written);
      ::_exit(0);
    }
    ::close(ends[1]);
    report_ = ends[0];
  }
  // Stops the board: how many records it wrote.
  long Stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    long written = -1;
    EXPECT_EQ(::read(report_, &written, sizeof written), static_cast<ssize_t>(sizeof written));
    ::close(report_);
    return written;
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
};

// A board directory of the board's user beside a directory where the
// nights' dated logs are kept once each night is over: the next night may
// then fall on the same date and still set its log aside.
struct Scene {
  TempBoard top;
  std::string board = top.Path("board");
  std::string kept = top.Path("kept");
  uid_t user;
  gid_t group;

  Scene() {
    const bool root = ::geteuid() == 0;
    user = root ? testing::UserIdsWithoutAccount(53000, 1).front() : ::geteuid();
    group = root ? testing::GroupIdsWithoutAccount(53000, 1).front() : ::getegid();
    EXPECT_EQ(::chmod(top.dir().c_str(), 0755), 0);
    EXPECT_EQ(::mkdir(board.c_str(), 0755), 0);
    EXPECT_EQ(::mkdir(kept.c_str(), 0755), 0);
    EXPECT_EQ(::chown(board.c_str(), user, group), 0);
  }

  // Moves the dated logs the night left to the kept ones: how many.
  int KeepDatedLogs(int night) const {
    int moved = 0;
    for (const auto& entry : std::filesystem::directory_iterator(board)) {
      std::string name = entry.path().filename().string();
      if (!name.starts_with("callers.log-")) continue;
      std::filesystem::rename(entry.path(), kept + "/" + std::to_string(night) + "-" + name);
      ++moved;
    }
    return moved;
  }
};

// Adds the records of the file at `path` to `found`, by number, and counts
// them in `whole` when it is given.
void CountRecords(const std::string& path, std::map<long, int>& found, std::int64_t* whole) {
  std::string bytes = testing::ReadFileBytes(path);
  EXPECT_EQ(bytes.size() % 80, 0u) << path;
  for (std::size_t at = 0; at + 80 <= bytes.size(); at += 80) {
    ++found[NumberOf(std::string_view(bytes).substr(at, 80))];
    if (whole) ++*whole;
  }
}

// The counts of the count file, by name.
std::map<std::string, long> Counts(const std::string& path) {
  std::string bytes = testing::ReadFileBytes(path);
  std::map<std::string, long> counts;
  for (std::size_t at = 26; at + 26 <= bytes.size(); at += 26) {
    auto low = static_cast<unsigned char>(bytes[at]);
    auto high = static_cast<unsigned char>(bytes[at + 1]);
    counts[bytes.substr(at + 2, 12)] = static_cast<long>(low | (high << 8));
  }
  return counts;
}

// The downloads the count file holds, all files together.
long TotalCount(const std::string& count_file_bytes) {
  long total = 0;
  for (std::size_t at = 26; at + 26 <= count_file_bytes.size(); at += 26) {
    total += static_cast<unsigned char>(count_file_bytes[at]) |
             (static_cast<unsigned char>(count_file_bytes[at + 1]) << 8);
  }
  return total;
}

std::map<std::string, long> DownloadsIn(const std::string& dir) {
  std::map<std::string, long> downloads;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string bytes = testing::ReadFileBytes(entry.path());
    for (std::size_t at = 0; at + 80 <= bytes.size(); at += 80) {
      std::string name = bytes.substr(at + 11, 7);  // "Fnn.ZIP"
      name.resize(12, ' ');
      ++downloads[name];
    }
  }
  return downloads;
}

testing::Launch NightOf(const Scene& scene, bool as_board_user) {
  testing::Launch launch;
  launch.dir = scene.top.dir();
  launch.args = {"-C", "board", "--set-aside", "BLT3.TXT"};
  if (as_board_user && ::geteuid() == 0) {
    launch.through = {"/usr/bin/setpriv", "--reuid=" + std::to_string(scene.user),
                      "--regid=" + std::to_string(scene.group), "--clear-groups", "--"};
  }
  return launch;
}

TEST(RunSetAsideNights, TwentyNightsOfABoardThatWritesAllTheWhileLoseNoRecord) {
  for (bool as_board_user : {true, false}) {
    if (!as_board_user && ::geteuid() != 0) continue;  // root's nights need root
    SCOPED_TRACE(as_board_user ? "as the board's user" : "as root");
    Scene scene;
    AppendingBoard board(scene.board, scene.user, scene.group);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int night = 1; night <= 20; ++night) {
      testing::Finished run = testing::RunProgram(NightOf(scene, as_board_user));
      ASSERT_EQ(run.status, 0) << "night " << night << ": " << run.errors;
      EXPECT_EQ(scene.KeepDatedLogs(night), 1) << night;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    long written = board.Stop();
    std::map<long, int> found;
    std::int64_t in_dated = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scene.kept)) {
      CountRecords(entry.path(), found, &in_dated);
    }
    CountRecords(scene.board + "/callers.log", found, nullptr);
    long lost = 0, twice = 0;
    for (long n = 0; n < written; ++n) {
      lost += found[n] == 0;
      twice += found[n] > 1;
    }
    std::printf("%ld records written, %lld in the dated logs, %ld lost, %ld found twice\n", written,
                static_cast<long long>(in_dated), lost, twice);
    EXPECT_GT(written, 200);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(found.size(), static_cast<std::size_t>(written));  // and nothing else
    EXPECT_EQ(Counts(scene.board + "/tallo.dat"), DownloadsIn(scene.kept));
    struct stat log;
    ASSERT_EQ(::stat((scene.board + "/callers.log").c_str(), &log), 0);
    EXPECT_EQ(log.st_uid, scene.user);
  }
}

// Runs killed at random moments while the board writes: no record is ever
// lost. A kill between the count file's rename and the log's counts that
// night again; how often that happened is told.
TEST(RunSetAsideNights, RunsKilledAtRandomMomentsLoseNoRecord) {
  Scene scene;
  AppendingBoard board(scene.board, scene.user, scene.group);
  std::mt19937 random(20261225);
  std::uniform_int_distribution<int> delay_us(0, 120'000);
  int between_renames = 0, completed = 0, without_log = 0;
  long counted_again = 0;  // by the runs killed between the two renames
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string count_file = scene.board + "/tallo.dat";
  for (int kill = 1; kill <= 300; ++kill) {
    std::string counts_before =
        std::filesystem::exists(count_file) ? testing::ReadFileBytes(count_file) : "";
    pid_t pid = testing::StartTallo(NightOf(scene, true));
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(pid, SIGKILL);
    int status = testing::ExitOf(testing::WaitForTallo(pid));
    // 53: a run killed between the log's rename and the new log's left no
    // log, and the board had not yet made its own.
    ASSERT_TRUE(status == 0 || status == 1000 + SIGKILL || status == 53) << status;
    without_log += status == 53;
    const int dated = scene.KeepDatedLogs(kill);
    completed += status == 0;
    std::string counts_after =
        std::filesystem::exists(count_file) ? testing::ReadFileBytes(count_file) : "";
    if (dated == 0 && counts_after != counts_before) {
      ++between_renames;
      counted_again += TotalCount(counts_after) - TotalCount(counts_before);
    }
  }
  // A last whole night counts what is left, once the board has a log.
  while (!std::filesystem::exists(scene.board + "/callers.log")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  testing::Finished last = testing::RunProgram(NightOf(scene, true));
  ASSERT_EQ(last.status, 0) << last.errors;
  scene.KeepDatedLogs(301);
  long written = board.Stop();
  std::map<long, int> found;
  for (const auto& entry : std::filesystem::directory_iterator(scene.kept)) {
    CountRecords(entry.path(), found, nullptr);
  }
  std::int64_t live = 0;
  CountRecords(scene.board + "/callers.log", found, &live);
  long lost = 0;
  for (long n = 0; n < written; ++n) lost += found[n] == 0;
  // Every record written is counted once or is still in the live log, apart
  // from the nights counted again, and from the records a kill left in a
  // dated log past what its night counted: there, but never counted (a kill
  // between the log's rename and the late records' move). Those are told;
  // none is ever counted twice.
  const long uncounted = written - static_cast<long>(live) + counted_again -
                         TotalCount(testing::ReadFileBytes(count_file));
  std::printf(
      "300 kills: %d runs ended before their kill, %d kills fell between the two renames, "
      "%d runs found no log; %ld records written, %ld lost, %ld never counted\n",
      completed, between_renames, without_log, written, lost, uncounted);
  RecordProperty("kills_between_renames", between_renames);
  EXPECT_EQ(lost, 0);
  RecordProperty("records_never_counted", static_cast<int>(uncounted));
  EXPECT_GE(uncounted, 0);
  EXPECT_GT(written, 1000);
}

}  // namespace
}  // namespace tallo

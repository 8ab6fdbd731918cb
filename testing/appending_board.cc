// The board process: forked, appending until it is told to stop.
#include "testing/appending_board.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "testing/board.h"

namespace tallo::testing {
namespace {

// Forks a child that appends numbered records to a caller log until SIGTERM, reopening the log on
// SIGUSR1. A pipe carries its reports: one byte once the handlers are set, which the constructor
// waits for, and two totals at the end, which Stop reads. The handlers only set flags, tested
// between records, so a signal does not cut a record short. BoardDownloads works out the expected
// counts from the same numbering.
volatile sig_atomic_t stop_asked = 0;
volatile sig_atomic_t restart_asked = 0;

// The key a count file gives a record's file: its name blank-padded to 12.
std::string KeyOf(long number) {
  char key[16];
  std::snprintf(key, sizeof key, "F%02ld.ZIP     ", number % kBoardFileNames);
  return key;
}

}  // namespace

std::string BoardRecord(long number) {
  // Record 42 names F05.ZIP, as 42 mod 37 is 5, and ends in #000000042. The fixed nine digits are
  // what NumberOf reads back, so numbers up to 999999999 survive the round trip.
  char text[80];
  std::snprintf(text, sizeof text, "  >  File [F%02ld.ZIP] downloaded #%09ld",
                number % kBoardFileNames, number);
  return CallerRecord(text);
}

long NumberOf(std::string_view record) {
  std::size_t hash = record.find('#');
  if (hash == std::string_view::npos) return -1;
  return std::stol(std::string(record.substr(hash + 1, 9)));
}

std::map<std::string, long> BoardDownloads(long written) {
  std::map<std::string, long> downloads;
  // Numbering starts at 0, so 38 records give F00.ZIP two downloads and the other 36 names one
  // each.
  for (long n = 0; n < written; ++n) ++downloads[KeyOf(n)];
  return downloads;
}

AppendingBoard::AppendingBoard(const std::string& dir, uid_t user, gid_t group,
                               const BoardKind& kind) {
  int ends[2];
  if (::pipe(ends) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ends[0]);
    // Groups are dropped before the user, because a process that has given up root may no longer
    // change them.
    if (::getuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)) {
      ::_exit(1);
    }
    ::signal(SIGTERM, [](int) { stop_asked = 1; });
    ::signal(SIGUSR1, [](int) { restart_asked = 1; });
    // Ready: told to restart or stop from now on, it does as told.
    const char ready = 1;
    if (::write(ends[1], &ready, 1) != 1) ::_exit(5);
    const std::string log = dir + "/callers.log";
    long written[2] = {0, 0};
    while (!stop_asked) {
      int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) ::_exit(2);
      restart_asked = 0;
      for (int i = 0; (kind.records_per_open == 0 || i < kind.records_per_open) && !stop_asked &&
                      !restart_asked;
           ++i) {
        std::string record = BoardRecord(written[0]);
        if (::write(fd, record.data(), record.size()) != 80) ::_exit(3);
        ++written[0];
        struct stat written_into;
        if (::fstat(fd, &written_into) != 0) ::_exit(4);
        // A link count of 0 means the open file has lost its last name. Testing after the write
        // counts the record just written.
        written[1] += written_into.st_nlink == 0;
        ::usleep(static_cast<useconds_t>(kind.interval.count()));
      }
      ::close(fd);
    }
    (void)!::write(ends[1], written, sizeof written);
    ::_exit(0);
  }
  ::close(ends[1]);
  report_ = ends[0];
  char ready = 0;
  // The parent's write end is closed by now, so a child that dies before its ready byte gives end
  // of file here instead of a read that blocks forever.
  if (pid_ < 0 || ::read(report_, &ready, 1) != 1) {
    ::close(report_);
    report_ = -1;
  }
}

AppendingBoard::~AppendingBoard() {
  // Stop sets pid_ to -1, so this kills and reaps only a board that was not stopped.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (report_ >= 0) ::close(report_);
}

bool AppendingBoard::Restart() { return pid_ > 0 && ::kill(pid_, SIGUSR1) == 0; }

BoardWrote AppendingBoard::Stop() {
  BoardWrote wrote;
  if (pid_ <= 0) return wrote;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // Waiting before reading works because the two totals fit in the pipe's buffer, so the child can
  // write them and exit with nobody reading.
  const bool ended = ::waitpid(pid_, &status, 0) == pid_;
  pid_ = -1;
  long written[2] = {-1, -1};
  const bool told = report_ >= 0 && ::read(report_, written, sizeof written) ==
                                        static_cast<ssize_t>(sizeof written);
  if (report_ >= 0) ::close(report_);
  report_ = -1;
  // Totals count only after a clean exit and a complete report; otherwise both stay -1.
  if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 && told) {
    wrote = {written[0], written[1]};
  }
  return wrote;
}

}  // namespace tallo::testing

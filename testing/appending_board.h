// A board at work for tests of nights: a process of the board's user that
// appends numbered download records to the board's caller log all the
// while, as a board program does, through one open of the log or a new
// open every few records, and tells at its end how many it wrote and how
// many went into a log that no directory named any more.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <string_view>

namespace tallo::testing {

// How many file names the board's downloads go round: record n downloads
// "F<n mod 37>.ZIP".
inline constexpr int kBoardFileNames = 37;

// The board's record number `number`: a download of its own file, the
// number in its text.
std::string BoardRecord(long number);

// The number a record of BoardRecord carries, or -1 for any other record.
long NumberOf(std::string_view record);

// The downloads the board's first `written` records hold, by the file key
// the count file gives them, as night_tally.h counts them.
std::map<std::string, long> BoardDownloads(long written);

// How a board writes its log.
struct BoardKind {
  const char* name;
  int records_per_open;  // records written through one open of the log; 0: one open for all
  std::chrono::microseconds interval;
};

// What the board did, once stopped.
// -1 each where the board failed.
struct BoardWrote {
  long records = -1;
  // Records written through a descriptor whose log no directory named any
  // more by then: a dated log removed while the board still wrote there.
  long into_removed = -1;
};

class AppendingBoard {
 public:
  // Starts the board on `dir`/callers.log, which it makes where it is
  // missing; a test run as root starts it as `user` and `group`. Once made,
  // it is at work.
  AppendingBoard(const std::string& dir, uid_t user, gid_t group, const BoardKind& kind);
  AppendingBoard(const AppendingBoard&) = delete;
  AppendingBoard& operator=(const AppendingBoard&) = delete;
  // A test that ends early stops its board too.
  ~AppendingBoard();

  // Has the board open its log anew, as a board restarted after the night
  // does: the record it is writing is ended first. False when it cannot
  // be told.
  bool Restart();

  // Stops the board: what it wrote.
  BoardWrote Stop();

 private:
  pid_t pid_ = -1;
  int report_ = -1;
};

}  // namespace tallo::testing

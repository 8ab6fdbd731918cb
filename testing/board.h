// A scratch board directory for tests, records to fill its caller log with,
// and a run of tallo on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/file_system.h"
#include "base/text_file.h"

namespace tallo::testing {

// A whole file's bytes, written or read at any path.
void WriteFileBytes(const std::string& path, std::string_view bytes);
std::string ReadFileBytes(const std::string& path);

// A fresh directory, removed with everything in it at the end of the test.
class TempBoard {
 public:
  TempBoard();
  ~TempBoard();
  TempBoard(const TempBoard&) = delete;
  TempBoard& operator=(const TempBoard&) = delete;

  const std::string& dir() const { return dir_; }
  std::string Path(std::string_view name) const { return dir_ + "/" + std::string(name); }
  void Write(std::string_view name, std::string_view bytes) const;
  // Appends `bytes` to `name` (made when missing) in one write, as a board
  // writes its log.
  void Append(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // The file `name` made anew through `out` to hold `bytes`, and a reader of
  // it from its first byte on out's descriptor, as a run reads back what it
  // wrote. `out` is the one to close.
  TextReader WriteAndReadBack(std::string_view name, std::string_view bytes, TextWriter& out) const;

 private:
  std::string dir_;
};

// The names in `dir` that begin as the program's new files do (letter case
// aside): none once a run has ended, or been followed by one that ended.
std::vector<std::string> NewFilesIn(const std::string& dir);

// A clock that always gives the same date text.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(std::string date) : date_(std::move(date)) {}
  std::string TodayText() override { return date_; }
  void Set(std::string date) { date_ = std::move(date); }

 private:
  std::string date_;
};

// One 80-byte caller-log record: the text cut or blank-padded to 78 bytes,
// then CR LF.
std::string CallerRecord(std::string_view text);
// A download record of the usual shape: "File [" at column 6, the name,
// "] downloaded".
std::string DownloadRecord(std::string_view name);

// A caller log of `rounds` rounds, each the downloads of `names` in order and
// a logoff.
std::string DownloadRounds(const std::vector<std::string>& names, int rounds);

// A count file record as the system writes it.
std::string CountRecordBytes(int count, std::string_view name, std::string_view date,
                             int spare = 0);

// Makes a FIFO at `path` and fills it full through a writer then closed:
// the descriptor of its reader, which holds it open and reads nothing yet,
// or -1. `filled` gets the number of bytes waiting in it.
int MakeFullFifo(const std::string& path, std::size_t* filled = nullptr);

// Runs tallo on the board; the exit status. Standard error is not captured.
int RunOnBoard(FileSystem& fs, const TempBoard& board, Clock& clock,
               std::string_view command_tail = "");

}  // namespace tallo::testing

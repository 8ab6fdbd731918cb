// The scratch board for tests.
#include "testing/board.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/file_names.h"
#include "driver/run.h"

namespace tallo::testing {

// Gives each test a scratch directory that lives as long as its TempBoard, and builds the exact
// bytes of caller logs and count files to put in it. The file helpers throw on failure, so a
// broken setup does not pass for a test result. The log builders all go through CallerRecord,
// which keeps every record at 80 bytes. RunOnBoard then runs tallo in this process against the
// directory, and NewFilesIn looks for files left behind.
TempBoard::TempBoard() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tallo-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

TempBoard::~TempBoard() {
  // The error_code overload reports a failed removal here instead of throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // An empty file inserts nothing and sets the fail bit on `bytes`, yet str() still returns the
  // empty contents, so no check belongs here.
  bytes << in.rdbuf();
  return bytes.str();
}

void TempBoard::Write(std::string_view name, std::string_view bytes) const {
  WriteFileBytes(Path(name), bytes);
}

void TempBoard::Append(std::string_view name, std::string_view bytes) const {
  const int fd = ::open(Path(name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + Path(name));
  // With O_APPEND a single write lands at the file's current end, even while another process
  // appends. A short write throws instead of being continued, since a second write could land
  // after someone else's bytes.
  const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
  if (wrote != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("cannot append to " + Path(name));
}

TextReader TempBoard::WriteAndReadBack(std::string_view name, std::string_view bytes,
                                       TextWriter& out) const {
  FileSystem& fs = PosixFileSystem();
  CreateTextFile(fs, out, kWorkingDirectory, Path(name), std::string(name), 1);
  WriteText(fs, out, bytes, 1);
  FlushText(fs, out, 1);
  return ReadBack(out);
}

std::string TempBoard::Read(std::string_view name) const { return ReadFileBytes(Path(name)); }

bool TempBoard::Exists(std::string_view name) const { return std::filesystem::exists(Path(name)); }

std::string CallerRecord(std::string_view text) {
  std::string record(text.substr(0, 78));
  record.resize(78, ' ');
  return record + "\r\n";
}

std::string DownloadRecord(std::string_view name) {
  // The name starts at byte offset 11, where DownloadKeys takes its key. That function looks for
  // the closing "] do" at offsets 11 to 24, so a name longer than 13 characters makes a record it
  // passes over.
  return CallerRecord("  >  File [" + std::string(name) + "] downloaded");
}

std::string DownloadRounds(const std::vector<std::string>& names, int rounds) {
  std::string log;
  // Two rounds of three names give 2 * (3 + 1) = 8 records, or 640 bytes.
  for (int round = 0; round < rounds; ++round) {
    for (const std::string& name : names) log += DownloadRecord(name);
    log += CallerRecord("  >  Logoff");
  }
  return log;
}

std::string CountRecordBytes(int count, std::string_view name, std::string_view date, int spare) {
  std::string record;
  // The record is 2 + 12 + 10 + 2 = 26 bytes, numbers low byte first: a count of 300 is stored as
  // 2C 01, and -1 as FF FF.
  record += static_cast<char>(count & 0xFF);
  record += static_cast<char>((count >> 8) & 0xFF);
  std::string padded_name(name.substr(0, 12));
  padded_name.resize(12, ' ');
  std::string padded_date(date.substr(0, 10));
  padded_date.resize(10, ' ');
  record += padded_name + padded_date;
  record += static_cast<char>(spare & 0xFF);
  record += static_cast<char>((spare >> 8) & 0xFF);
  return record;
}

int MakeFullFifo(const std::string& path, std::size_t* filled) {
  if (::mkfifo(path.c_str(), 0644) != 0) return -1;
  // The reader must be opened first: a non-blocking open for writing fails while a FIFO has no
  // reader.
  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  int filler = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (reader < 0 || filler < 0) {
    if (reader >= 0) ::close(reader);
    if (filler >= 0) ::close(filler);
    return -1;
  }
  const std::string block(4096, 'x');
  std::size_t bytes = 0;
  // The non-blocking filler gets -1 instead of waiting once there is no room for more, which ends
  // the loop.
  for (ssize_t n; (n = ::write(filler, block.data(), block.size())) > 0;) bytes += n;
  ::close(filler);
  if (filled != nullptr) *filled = bytes;
  // The waiting bytes last only while some descriptor holds the FIFO open, so the caller must keep
  // this one and close it when done.
  return reader;
}

int RunOnBoard(FileSystem& fs, const TempBoard& board, Clock& clock,
               std::string_view command_tail) {
  RunState state(fs, clock);
  state.board_dir = board.dir();
  state.command_tail = std::string(command_tail);
  return RunTallo(state);
}

std::vector<std::string> NewFilesIn(const std::string& dir) {
  std::vector<std::string> names;
  // Entries come in no set order and subdirectories are not entered, so compare the result without
  // relying on order.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (IsNewFileName(name)) names.push_back(name);
  }
  return names;
}

}  // namespace tallo::testing

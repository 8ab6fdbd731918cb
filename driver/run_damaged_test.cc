// Damaged and hostile files: count files and logs of random bytes, records
// full of markers, a "dnld.log" left behind, files that are directories or
// pipes, bulletin names with every byte value. No crash and no hang: the
// counts the rules give, or the error the rules give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "base/failure.h"
#include "base/program.h"
#include "testing/board.h"
#include "testing/count_model.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::CallerRecord;
using testing::CountRecordBytes;
using testing::DownloadRecord;
using testing::FixedClock;
using testing::TempBoard;

const char kDate[] = "09-10-1993";

std::string RandomBytes(std::mt19937_64& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// A log record of one of several hostile kinds.
std::string HostileRecord(std::mt19937_64& random) {
  std::string record = RandomBytes(random, 80);
  switch (random() % 5) {
    case 0:  // random bytes only
      break;
    case 1:  // markers at random columns around the allowed ones
      record.replace(5, 6, "File [");
      record.replace(8 + random() % 22, 4, "] do");
      break;
    case 2: {  // "File [" and "] do" over and over, at a random shift
      std::string pattern = random() % 2 ? "File [] do" : "] doFile [";
      std::string filled;
      while (filled.size() < 90) filled += pattern;
      record = filled.substr(random() % 10, 80);
      break;
    }
    case 3:  // a name of random bytes, some of them 0x00, 0x1A, 0xFF, "]"
      record = DownloadRecord(RandomBytes(random, random() % 14));
      break;
    case 4:  // a download line off the record boundary
      record = " " + DownloadRecord("shift.zip").substr(0, 79);
      break;
  }
  return record;
}

struct Board {
  std::string log, count_file;
};

// A board of hostile files: a count file of random bytes of random length
// (at times with a zero count in record 1, at times with names the log
// downloads), and a log of hostile records with a part-record at times.
Board RandomBoard(std::mt19937_64& random) {
  Board board;
  board.count_file = RandomBytes(random, random() % 700);
  if (random() % 3 == 0 && board.count_file.size() >= 2)
    board.count_file[0] = board.count_file[1] = 0;
  for (int r = 0, records = static_cast<int>(random() % 120); r < records; ++r) {
    board.log += HostileRecord(random);
  }
  for (std::size_t at = 26; at + 26 <= board.count_file.size(); at += 26 * 3) {
    std::string name = board.count_file.substr(at + 2, 12);
    board.log += DownloadRecord(name.substr(0, name.find_first_of(std::string("] \0", 3))));
  }
  board.log += RandomBytes(random, random() % 3 == 0 ? random() % 80 : 0);
  return board;
}

TEST(RunDamaged, RandomCountFilesAndLogsAreCountedAsTheRulesSay) {
  std::mt19937_64 random(61);
  for (int i = 0; i < 150; ++i) {
    SCOPED_TRACE("board " + std::to_string(i));
    Board files = RandomBoard(random);
    TempBoard board;
    board.Write("callers.log", files.log);
    board.Write("tallo.dat", files.count_file);
    FixedClock clock(kDate);
    ::testing::internal::CaptureStderr();
    int status = testing::RunOnBoard(PosixFileSystem(), board, clock);
    std::string err = ::testing::internal::GetCapturedStderr();
    if (testing::IsNoCallersLog(files.log)) {
      // Whole records, none ending as a caller log's do: refused, nothing changed.
      ASSERT_EQ(status, kErrBadRecordLength) << err;
      EXPECT_EQ(board.Read("tallo.dat"), files.count_file);
      EXPECT_FALSE(board.Exists("Tallo.txt"));
      continue;
    }
    ASSERT_EQ(status, 0) << err;
    auto keys = testing::DownloadKeys(files.log);
    EXPECT_EQ(board.Read("tallo.dat"),
              testing::ModelCountFile(files.count_file, keys, keys.size(), kDate));
    EXPECT_EQ(board.Read("callers.log"), files.log);
    EXPECT_FALSE(board.Exists("dnld.log"));
    std::string bulletin = board.Read("Tallo.txt");
    EXPECT_TRUE(bulletin.starts_with("\x02\x04\r\n"));
    EXPECT_TRUE(bulletin.ends_with(std::string(kTitleLine) + "\r\n"));
  }
}

TEST(RunDamaged, ADnldLogLeftByAStoppedRunIsWrittenOver) {
  std::mt19937_64 random(62);
  const std::string log = DownloadRecord("a.zip") + DownloadRecord("b.zip") +
                          DownloadRecord("a.zip") + CallerRecord("  >  Logoff");
  std::string clean_bulletin;
  for (std::string left : {std::string(), RandomBytes(random, 200'000),
                           std::string("5,\"A.ZIP\",\"01-01-1990\"\r\n\x1A\"unterminated")}) {
    TempBoard board;
    board.Write("callers.log", log);
    if (!left.empty()) board.Write("dnld.log", left);
    FixedClock clock(kDate);
    ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
    EXPECT_FALSE(board.Exists("dnld.log"));
    if (left.empty()) clean_bulletin = board.Read("Tallo.txt");
    EXPECT_EQ(board.Read("Tallo.txt"), clean_bulletin);
  }
}

// A board file that cannot be one: a directory, a pipe, a link that loops or
// points nowhere.
// A pipe opens without waiting for a writer or a reader, so none hangs a run.
struct Hostile {
  const char* what;
  std::function<void(const TempBoard&)> make;
  std::string tail;
  int status;
};

TEST(RunDamaged, BoardFilesThatAreNoFilesEndTheRunWithTheirError) {
  auto directory = [](const char* name) {
    return [name](const TempBoard& b) { std::filesystem::create_directory(b.Path(name)); };
  };
  auto pipe = [](const char* name) {
    return [name](const TempBoard& b) { ASSERT_EQ(::mkfifo(b.Path(name).c_str(), 0644), 0); };
  };
  auto loop = [](const char* name) {
    return [name](const TempBoard& b) { std::filesystem::create_symlink(name, b.Path(name)); };
  };
  const Hostile cases[] = {
      {"callers.log a directory", directory("callers.log"), "", 75},
      {"tallo.dat a directory", directory("tallo.dat"), "", 75},
      {"dnld.log a directory", directory("dnld.log"), "", 75},
      {"callers.log a pipe", pipe("callers.log"), "", 64},
      {"tallo.dat a pipe", pipe("tallo.dat"), "", 64},
      {"tallo.dat a link to itself", loop("tallo.dat"), "", 64},
      {"callers.log a link to nothing",
       [](const TempBoard& b) {
         std::filesystem::create_symlink("gone.log", b.Path("callers.log"));
       },
       "", 53},
      {"dnld.log a pipe", pipe("dnld.log"), "", 0},
      {"bulletin a pipe without a reader", pipe("Tallo.txt"), "", 51},
      {"bulletin a link to itself", loop("Tallo.txt"), "", 51},
      {"bulletin in a file", [](const TempBoard&) {}, "callers.log/b.txt", 76},
      {"bulletin a directory with a slash", directory("news"), "news/", 75},
      {"bulletin the root", [](const TempBoard&) {}, "/", 75},
      {"bulletin name too long", [](const TempBoard&) {}, std::string(256, 'b'), 64},
  };
  const std::string log = DownloadRecord("a.zip") + DownloadRecord("a.zip");
  const std::string header = CountRecordBytes(1, "tallo.$$$", "01-01-1993");
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    c.make(board);
    if (!std::filesystem::exists(std::filesystem::symlink_status(board.Path("callers.log")))) {
      board.Write("callers.log", log);
    }
    FixedClock clock(kDate);
    ::testing::internal::CaptureStderr();
    int status = testing::RunOnBoard(PosixFileSystem(), board, clock, c.tail);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << err;
    std::error_code no_file;
    if (c.status == 0) {
      // "dnld.log" is the run's own: whatever stood there is replaced.
      EXPECT_EQ(err, "");
      EXPECT_FALSE(std::filesystem::exists(board.Path("dnld.log"), no_file));
      EXPECT_EQ(board.Read("tallo.dat"), header.substr(0, 14) + kDate + header.substr(24) +
                                             CountRecordBytes(2, "A.ZIP", kDate));
      continue;
    }
    EXPECT_NE(err.find("Error " + std::to_string(c.status) + "  at pgm-ctr: "), std::string::npos)
        << err;
    if (std::filesystem::is_regular_file(board.Path("tallo.dat"), no_file)) {
      EXPECT_EQ(board.Read("tallo.dat"), "") << "counts changed by a refused run";
    }
    EXPECT_FALSE(board.Exists("gone.log")) << "a file made through a link that points nowhere";
  }
}

TEST(RunDamaged, BulletinNamesWithEveryByteValue) {
  const std::string log = DownloadRecord("a.zip");
  for (int byte = 1; byte < 256; ++byte) {
    if (byte == '/') continue;
    std::string name = "b" + std::string(1, static_cast<char>(byte)) + ".txt";
    SCOPED_TRACE("byte " + std::to_string(byte));
    TempBoard board;
    board.Write("callers.log", log);
    FixedClock clock(kDate);
    ::testing::internal::CaptureStderr();
    int status = testing::RunOnBoard(PosixFileSystem(), board, clock, name);
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << err;
    EXPECT_TRUE(board.Read(name).ends_with(std::string(kTitleLine) + "\r\n"));
  }
  // The longest name a directory entry takes.
  TempBoard board;
  FixedClock clock(kDate);
  EXPECT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock, std::string(255, 'b')), 0);
  EXPECT_TRUE(board.Exists(std::string(255, 'b')));
}

// A file system whose waits for a pipe's reader run out at once.
class ImpatientFileSystem final : public testing::FaultFileSystem {
 public:
  using FaultFileSystem::FaultFileSystem;
  int WaitWritable(int) override {
    ++waits;
    return -ETIMEDOUT;
  }
  int waits = 0;
};

// A bulletin that is a pipe its reader has filled and stopped reading: the
// run waits for the reader a while, not for ever, and then fails before its
// commit; a reader that takes the pipe's bytes again gets the whole bulletin.
TEST(RunDamaged, ABulletinPipeWhoseReaderStoppedHoldsNoRunForEver) {
  const std::string log = DownloadRecord("a.zip") + DownloadRecord("a.zip");
  const std::string header = CountRecordBytes(1, "tallo.$$$", "01-01-1993");
  for (bool reader_stopped : {true, false}) {
    SCOPED_TRACE(reader_stopped ? "the reader stopped" : "the reader goes on");
    TempBoard board;
    board.Write("callers.log", log);
    board.Write("tallo.dat", header);
    std::size_t filled = 0;
    int reader = testing::MakeFullFifo(board.Path("Tallo.txt"), &filled);
    ASSERT_GE(reader, 0);
    std::string taken;
    std::thread drain;
    std::atomic<bool> run_ended = false;
    if (!reader_stopped) {
      // Reads until the run has ended and the pipe is empty, however slow
      // the run: no time limit of the test's own.
      drain = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        char buffer[4096];
        for (;;) {
          bool ended = run_ended;
          ssize_t n = ::read(reader, buffer, sizeof buffer);
          if (n > 0) {
            taken.append(buffer, static_cast<std::size_t>(n));
          } else if (ended) {
            break;
          } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }
      });
    }
    ImpatientFileSystem impatient(PosixFileSystem());
    FileSystem& fs = reader_stopped ? static_cast<FileSystem&>(impatient) : PosixFileSystem();
    FixedClock clock(kDate);
    ::testing::internal::CaptureStderr();
    int status = testing::RunOnBoard(fs, board, clock);
    run_ended = true;
    std::string err = ::testing::internal::GetCapturedStderr();
    if (drain.joinable()) drain.join();
    ::close(reader);
    if (reader_stopped) {
      EXPECT_EQ(status, 51) << err;
      EXPECT_NE(err.find("its reader has stopped taking what is written"), std::string::npos);
      EXPECT_GT(impatient.waits, 0);
      EXPECT_EQ(board.Read("tallo.dat"), header);
    } else {
      EXPECT_EQ(status, 0) << err;
      ASSERT_GT(taken.size(), filled);
      EXPECT_TRUE(taken.ends_with(std::string(kTitleLine) + "\r\n"));
      EXPECT_EQ(taken.size() - filled, 1690u);
    }
  }
}

}  // namespace
}  // namespace tallo

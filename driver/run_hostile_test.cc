// Another program of the board's user at work while a run goes on: a link to
// a file outside the board swapped in for "dnld.log" at each call of the run
// in turn. The run reads back what it wrote through its own descriptor and
// deletes "dnld.log" only while the name is its own, so the file the link
// names is never read into the bulletin nor changed, and the link is left.
// A pipe the bulletin is written into, swapped for another just before it
// is opened, is not written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "driver/run.h"
#include "testing/board.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::Call;
using testing::CountRecordBytes;
using testing::FaultFileSystem;
using testing::FixedClock;
using testing::TempBoard;

const char kDate[] = "11-12-1994";
constexpr char kOldBulletin[] = "the bulletin of the night before";

// Lines of a ranked list, so that a run that read them back in place of its
// own would show this name in the bulletin.
constexpr char kSecretMark[] = "ROOTONLY";
std::string SecretBytes() {
  std::string lines;
  for (int i = 0; i < 40; ++i)
    lines += "9999,\"" + std::string(kSecretMark) + ".ZIP\",\"01-01-1990\"\r\n";
  return lines;
}

std::string Log() { return testing::DownloadRounds({"a.zip", "b.zip", "a.zip", "new.arc"}, 3); }

std::string CountFile() {
  return CountRecordBytes(1, "tallo.$$$", "01-01-1994") +
         CountRecordBytes(4, "A.ZIP", "02-01-1994");
}

void PrepareBoard(const TempBoard& board) {
  board.Write("callers.log", Log());
  board.Write("tallo.dat", CountFile());
  board.Write("Tallo.txt", kOldBulletin);
}

TEST(RunHostile, ALinkSwappedInForDnldLogAtAnyCallLeaksNothing) {
  TempBoard outside;
  outside.Write("secret", SecretBytes());
  const std::string secret = outside.Path("secret");

  std::string whole_count_file, whole_bulletin;
  int total_calls = 0;
  {
    TempBoard board;
    PrepareBoard(board);
    FaultFileSystem fs(PosixFileSystem());
    fs.BeforeEachCall([&](Call) { ++total_calls; });
    FixedClock clock(kDate);
    ASSERT_EQ(testing::RunOnBoard(fs, board, clock), 0);
    whole_count_file = board.Read("tallo.dat");
    whole_bulletin = board.Read("Tallo.txt");
  }

  int swaps_over_the_runs_own = 0, stopped_runs = 0;
  for (int at = 1; at <= total_calls; ++at) {
    TempBoard board;
    PrepareBoard(board);
    FaultFileSystem fs(PosixFileSystem());
    int calls = 0;
    bool over_the_runs_own = false;  // the run's own "dnld.log" stood there
    Call swapped_at = Call::kOpen;
    fs.BeforeEachCall([&](Call call) {
      if (++calls != at) return;
      swapped_at = call;
      over_the_runs_own =
          std::filesystem::is_regular_file(std::filesystem::symlink_status(board.Path("dnld.log")));
      // Made beside it and renamed over it, so that the name is never missing.
      std::filesystem::create_symlink(secret, board.Path("dnld.swap"));
      ASSERT_EQ(::rename(board.Path("dnld.swap").c_str(), board.Path("dnld.log").c_str()), 0);
    });
    FixedClock clock(kDate);
    ::testing::internal::CaptureStderr();
    int status = testing::RunOnBoard(fs, board, clock);
    std::string err = ::testing::internal::GetCapturedStderr();
    SCOPED_TRACE("link swapped in at call " + std::to_string(at) + "\n" + err);

    swaps_over_the_runs_own += over_the_runs_own;
    EXPECT_EQ(testing::ReadFileBytes(secret), SecretBytes());
    EXPECT_EQ(board.Read("Tallo.txt").find(kSecretMark), std::string::npos);
    EXPECT_EQ(board.Read("tallo.dat").find(kSecretMark), std::string::npos);
    if (status == 0) {
      EXPECT_EQ(board.Read("tallo.dat"), whole_count_file);
      EXPECT_EQ(board.Read("Tallo.txt"), whole_bulletin);
    } else {
      ++stopped_runs;
      // Only a link that takes the name between the removal of the old
      // "dnld.log" and the making of the new one can stop the run: the new
      // one is never made through a link.
      EXPECT_FALSE(over_the_runs_own);
      EXPECT_EQ(swapped_at, Call::kOpen);
      EXPECT_EQ(status, 51);
      EXPECT_EQ(board.Read("tallo.dat"), CountFile());
      EXPECT_EQ(board.Read("Tallo.txt"), kOldBulletin);
    }
    // A name no longer the run's own is left alone, except for a swap at the
    // very call that removes it: no system call removes a name only while it
    // names a given file.
    if (over_the_runs_own && swapped_at != Call::kRemove) {
      std::error_code no_link;
      EXPECT_EQ(std::filesystem::read_symlink(board.Path("dnld.log"), no_link), secret)
          << "the link was removed";
    }
  }
  // The link took the place of the run's own "dnld.log" from its making to
  // its deletion: while it was written, read back and closed.
  RecordProperty("swaps_over_the_runs_own", swaps_over_the_runs_own);
  std::printf("calls of a run: %d, swaps over its own dnld.log: %d, runs stopped: %d\n",
              total_calls, swaps_over_the_runs_own, stopped_runs);
  EXPECT_GT(swaps_over_the_runs_own, 10);
}

// Runs `swap` once, just before the bulletin's pipe is opened to be written.
class SwapBeforePipeOpen final : public FaultFileSystem {
 public:
  explicit SwapBeforePipeOpen(std::function<void()> swap)
      : FaultFileSystem(PosixFileSystem()), swap_(std::move(swap)) {}
  int OpenAt(int dir, const std::string& name, OpenMode mode) override {
    if (mode == OpenMode::kWriteExisting && swap_) std::exchange(swap_, nullptr)();
    return FaultFileSystem::OpenAt(dir, name, mode);
  }

 private:
  std::function<void()> swap_;
};

// The bulletin is a pipe with a reader; between the run's last look at it
// and its open, another program puts a link to another pipe in its place,
// or renames another pipe over it. The run writes neither, and is refused.
TEST(RunHostile, APipeSwappedJustBeforeItIsOpenedIsNotWritten) {
  for (bool by_link : {true, false}) {
    SCOPED_TRACE(by_link ? "a link to another pipe" : "another pipe renamed over it");
    TempBoard outside;
    ASSERT_EQ(::mkfifo(outside.Path("other").c_str(), 0600), 0);
    int other_reader = ::open(outside.Path("other").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(other_reader, 0);
    TempBoard board;
    board.Write("callers.log", Log());
    board.Write("tallo.dat", CountFile());
    ASSERT_EQ(::mkfifo(board.Path("Tallo.txt").c_str(), 0600), 0);
    int reader = ::open(board.Path("Tallo.txt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    SwapBeforePipeOpen fs([&] {
      if (by_link) {
        std::filesystem::create_symlink(outside.Path("other"), board.Path("swap"));
      } else {
        ASSERT_EQ(::rename(outside.Path("other").c_str(), board.Path("swap").c_str()), 0);
      }
      ASSERT_EQ(::rename(board.Path("swap").c_str(), board.Path("Tallo.txt").c_str()), 0);
    });
    FixedClock clock(kDate);
    ::testing::internal::CaptureStderr();
    int status = testing::RunOnBoard(fs, board, clock);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 64) << err;
    EXPECT_NE(err.find("tallo: Tallo.txt: changed while being opened"), std::string::npos) << err;
    char byte;
    EXPECT_LE(::read(other_reader, &byte, 1), 0) << "the other pipe was written";
    EXPECT_EQ(board.Read("tallo.dat"), CountFile());
    ::close(reader);
    ::close(other_reader);
  }
}

// Renames a forged file over the run's new file just before the run renames
// that one to `target`: what someone who may write the board's directory
// can do between the new file's sync and its rename.
class SwapBeforeRename : public FaultFileSystem {
 public:
  SwapBeforeRename(FileSystem& real, const TempBoard& board, std::string target)
      : FaultFileSystem(real), board_(board), target_(std::move(target)) {}

  int RenameAt(int from_dir, const std::string& from, int to_dir, const std::string& to) override {
    Swap(from, to);
    return FaultFileSystem::RenameAt(from_dir, from, to_dir, to);
  }
  int RenameNoReplaceAt(int from_dir, const std::string& from, int to_dir,
                        const std::string& to) override {
    Swap(from, to);
    return FaultFileSystem::RenameNoReplaceAt(from_dir, from, to_dir, to);
  }
  int ExchangeAt(int dir, const std::string& a, const std::string& b) override {
    Swap(a, b);
    return FaultFileSystem::ExchangeAt(dir, a, b);
  }

 private:
  void Swap(const std::string& from, const std::string& to) {
    if (to != target_ || !from.starts_with(".tallo-new-") || swapped_) return;
    swapped_ = true;
    board_.Write("forged", "forged by another program");
    EXPECT_EQ(::rename(board_.Path("forged").c_str(), board_.Path(from).c_str()), 0);
  }
  const TempBoard& board_;
  std::string target_;
  bool swapped_ = false;
};

// Each new file of the run's end swapped for a forged one before its
// rename: the run fails (64), saying which, and what is committed; it never
// ends 0 with the forged file in place.
TEST(RunHostile, ANewFileSwappedBeforeItsRenameFailsTheRun) {
  const struct {
    std::string target;
    std::string words;
  } cases[] = {
      {"Tallo.txt", "(the counts are as they were)"},
      {"tallo.ngt", "(the bulletin is new, the counts are as they were)"},
      {"tallo.dat", "(the night's counts are not saved: that other file is the count file now)"},
      {"callers.log", "(the new counts are in place but perhaps not yet on stable storage)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    TempBoard board;
    board.Write("callers.log", Log());
    board.Write("tallo.dat", CountFile());
    SwapBeforeRename fs(PosixFileSystem(), board, c.target);
    FixedClock clock(kDate);
    RunState state(fs, clock);
    state.board_dir = board.dir();
    state.night.aside.step = SetAsideStep::kWanted;
    ::testing::internal::CaptureStderr();
    int status = RunTallo(state);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 64) << err;
    EXPECT_NE(err.find("tallo: " + c.target +
                       ": holds another file than the one this run wrote (its new file was "
                       "swapped by another program before the rename) " +
                       c.words),
              std::string::npos)
        << err;
    EXPECT_EQ(board.Read(c.target), "forged by another program");
  }
}

}  // namespace
}  // namespace tallo

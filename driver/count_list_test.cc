// The list of counts against the ranked list a run writes, and dry runs
// that fail at any call: they too change nothing in the board.
#include "driver/count_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "base/read_only_view.h"
#include "driver/run.h"
#include "testing/board.h"
#include "testing/fault_file_system.h"
#include "testing/file_tree.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::DownloadRecord;
using testing::FixedClock;
using testing::TempBoard;

constexpr char kToday[] = "12-24-2026";

// Runs on the board with the run's output in a file outside it; the status
// and what the output received.
struct Outcome {
  int status;
  std::string output;
};

Outcome RunWith(FileSystem& fs, const TempBoard& board, bool dry_run, bool list,
                const std::string& bulletin = "") {
  TempBoard outside;
  int output = ::open(outside.Path("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  FixedClock clock(kToday);
  RunState state(fs, clock);
  state.board_dir = board.dir();
  state.command_tail = bulletin;
  state.dry_run = dry_run;
  state.list_counts = list;
  state.output_fd = output;
  int status = RunTallo(state);
  ::close(output);
  return {status, outside.Read("out")};
}

// The ranked list's lines (count,"name","date") as the list shows them.
std::string RankedListAsTheListShowsIt(const std::string& ranked_list) {
  auto shown = [](std::string field) {
    field.erase(field.find_last_not_of(' ') + 1);
    std::string utf8;
    for (char byte : field) utf8 += Cp437ToUtf8(static_cast<std::uint8_t>(byte));
    return utf8;
  };
  std::string list;
  std::istringstream lines(ranked_list);
  std::string line;
  for (int rank = 1; std::getline(lines, line); ++rank) {
    std::size_t name_at = line.find(",\"") + 2;
    std::size_t date_at = line.find("\",\"", name_at) + 3;
    std::string name = line.substr(name_at, date_at - 3 - name_at);
    std::string date = line.substr(date_at, line.rfind('"') - date_at);
    if (name == ".           ") break;  // the fillers: no counted file
    list += std::to_string(rank) + "\t" + line.substr(0, name_at - 2) + "\t" + shown(name) + "\t" +
            shown(date) + "\n";
  }
  return list;
}

TEST(CountList, EqualsTheRankedListOfTheRunWithEqualCountsHighAndControlBytes) {
  TempBoard board;
  board.Write("tallo.dat", CountRecordBytes(1, "tallo.$$$", "01-05-1989") +
                               CountRecordBytes(3, "ZETA.ZIP", "01-06-1989") +
                               CountRecordBytes(3, "\x80LAN\x82.ARC", "01-07-1989") +
                               CountRecordBytes(3, "ALPHA.ZIP", "01-08-1989") +
                               CountRecordBytes(3, "CTL\x01\x7F.ZIP", "01-0\x05-1989") +
                               CountRecordBytes(5, "A\x1B[2J", "01-09-1989") +
                               CountRecordBytes(3, "MY FILE.TXT", "01-09-1989") +
                               CountRecordBytes(-2, "NEGATIVE.ZIP", "01-09-1989"));
  board.Write("callers.log", DownloadRecord("zeta.zip") + DownloadRecord("new\xE1.zip"));
  Outcome dry_list = RunWith(PosixFileSystem(), board, /*dry_run=*/true, /*list=*/true);

  // The ranked list as the run wrote it, caught before the run deletes it.
  testing::FaultFileSystem fs(PosixFileSystem());
  std::string ranked_list;
  fs.BeforeEachCall([&](testing::Call call) {
    if (call == testing::Call::kRemove && board.Exists("dnld.log")) {
      ranked_list = board.Read("dnld.log");
    }
  });
  ASSERT_EQ(RunWith(fs, board, false, false).status, 0);
  Outcome list = RunWith(PosixFileSystem(), board, false, /*list=*/true);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(dry_list.status, 0);
  EXPECT_EQ(list.output, RankedListAsTheListShowsIt(ranked_list));
  EXPECT_EQ(dry_list.output, list.output);
  // Equal counts by name in byte order, the bytes above 0x7F in UTF-8,
  // control bytes as "?", inner blanks kept, trailing ones dropped.
  EXPECT_EQ(list.output,
            "1\t5\tA?[2J\t01-09-1989\n"
            "2\t4\tZETA.ZIP\t" +
                std::string(kToday) +
                "\n"
                "3\t3\tALPHA.ZIP\t01-08-1989\n"
                "4\t3\tCTL??.ZIP\t01-0?-1989\n"
                "5\t3\tMY FILE.TXT\t01-09-1989\n"
                "6\t3\t\xC3\x87LAN\xC3\xA9.ARC\t01-07-1989\n"
                "7\t1\tNEW\xC3\x9F.ZIP\t" +
                std::string(kToday) +
                "\n"
                "8\t-2\tNEGATIVE.ZIP\t01-09-1989\n");
}

TEST(CountList, WithoutACountFileItPrintsNothingAndMakesNothing) {
  TempBoard board;
  board.Write("callers.log", DownloadRecord("zeta.zip"));
  testing::FileTree before = testing::ReadTree(board.dir());
  Outcome list = RunWith(PosixFileSystem(), board, false, true, "nodir/BLT3.TXT");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.output, "");
  EXPECT_EQ(testing::ReadTree(board.dir()), before);
}

// Through the read-only view, as the program runs them, a dry run and the
// list never so much as try a writing call.
TEST(DryRunFaults, ADryRunAndTheListTryNoWritingCall) {
  TempBoard board;
  board.Write("callers.log", DownloadRecord("zeta.zip") + DownloadRecord("alpha.zip"));
  board.Write("tallo.dat", CountRecordBytes(1, "tallo.$$$", "01-05-1989") +
                               CountRecordBytes(3, "ZETA.ZIP", "01-06-1989"));
  testing::FileTree before = testing::ReadTree(board.dir());
  for (auto [dry_run, list] : {std::pair{true, false}, {true, true}, {false, true}}) {
    SCOPED_TRACE(std::string(dry_run ? "-n " : "") + (list ? "--list" : ""));
    TempBoard outside;
    int output = ::open(outside.Path("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ReadOnlyView view(PosixFileSystem(), output);
    FixedClock clock(kToday);
    RunState state(view, clock);
    state.board_dir = board.dir();
    state.command_tail = list ? "" : "BLT3.TXT";
    state.dry_run = dry_run;
    state.list_counts = list;
    state.output_fd = output;
    EXPECT_EQ(RunTallo(state), 0);
    ::close(output);
    EXPECT_EQ(view.Refused(), 0);
    EXPECT_NE(outside.Read("out").find("ZETA.ZIP"), std::string::npos);
  }
  EXPECT_EQ(testing::ReadTree(board.dir()), before);
}

TEST(DryRunFaults, ADryRunFailingAtAnyCallChangesNothing) {
  TempBoard board;
  board.Write("callers.log", DownloadRecord("zeta.zip") + DownloadRecord("alpha.zip"));
  board.Write("tallo.dat", CountRecordBytes(1, "tallo.$$$", "01-05-1989") +
                               CountRecordBytes(3, "ZETA.ZIP", "01-06-1989"));
  board.Write("dnld.log", "left by a failed run");
  testing::FileTree before = testing::ReadTree(board.dir());
  Outcome whole = RunWith(PosixFileSystem(), board, true, false, "BLT3.TXT");
  ASSERT_EQ(whole.status, 0);
  int failed = 0;
  for (std::size_t kind = 0; kind < testing::kCallKinds; ++kind) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE("call kind " + std::to_string(kind) + ", call " + std::to_string(nth));
      testing::FaultFileSystem fs(PosixFileSystem());
      fs.FailAt(static_cast<testing::Call>(kind), nth, EIO);
      // Every other kind with the list in place of the bulletin.
      Outcome dry = RunWith(fs, board, true, kind % 2 == 0, "BLT3.TXT");
      EXPECT_EQ(testing::ReadTree(board.dir()), before);
      if (fs.Calls(static_cast<testing::Call>(kind)) < nth) {
        EXPECT_EQ(dry.status, 0);
        break;
      }
      ++failed;
      EXPECT_EQ(dry.status, 57);
    }
  }
  EXPECT_GT(failed, 10);
}

}  // namespace
}  // namespace tallo

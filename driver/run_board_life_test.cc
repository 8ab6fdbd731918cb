// What sysops and boards do to a board's files, night after night: a board
// that holds its log open through a quiet day, a board copied to a new
// directory (cp -a, tar) after a run by hand or while the board still wrote
// into a dated log, a board restored from a backup a week old, and a night
// record written by the release before. Nights in the process, each on a
// date of its own: every download counted exactly once, and what was
// recognised said once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/content_hash.h"
#include "driver/run.h"
#include "night/night_record.h"
#include "testing/board.h"
#include "testing/captured_run.h"
#include "testing/count_model.h"
#include "testing/night_tally.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::FixedClock;
using testing::TempBoard;

constexpr char kFirstNight[] = "2027-01-01";

std::string NightDate(int n) { return testing::RunDateAfter(kFirstNight, n); }
std::string DatedOn(int n) { return testing::DatedLogAfter(kFirstNight, n); }

struct Outcome {
  int status = -1;
  std::string words;
  std::vector<std::string> warnings;
  std::vector<std::string> started;
};

// A night (`night_run`) or a run by hand on the date of night `n`.
Outcome RunOn(const std::string& board, int n, bool night_run = true, bool dry_run = false,
              const std::string& archive = "") {
  FixedClock clock(NightDate(n));
  FileSystem& fs = PosixFileSystem();
  RunState state(fs, clock);
  state.board_dir = board;
  state.board_path = board;
  if (night_run) state.night.aside.step = SetAsideStep::kWanted;
  state.dry_run = dry_run;
  state.night.place.named = archive;
  const testing::CapturedRun run = testing::RunCaptured(state);
  return {run.status, run.errors, state.warnings, state.started};
}

void Append(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Downloads written, each record a file of its own, and the counts they
// should leave.
struct Downloads {
  int next = 0;
  std::map<std::string, long> written;

  std::string Records(int n) {
    std::string records;
    for (int i = 0; i < n; ++i) {
      const std::string record = testing::DownloadRecord("L" + std::to_string(next++) + ".ZIP");
      for (const std::string& key : testing::DownloadKeys(record)) ++written[key];
      records += record;
    }
    return records;
  }
  void AreCountedOnceIn(const std::string& board) const {
    EXPECT_EQ(testing::CountsOf(testing::ReadFileBytes(board + "/tallo.dat")), written);
  }
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

// The warnings that mean a log was not known: a download counted twice or
// lost.
bool SaysALogWasNotKnown(const std::vector<std::string>& warnings) {
  return std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
    return w.find("counted from its start") != std::string::npos ||
           w.find("no longer followed") != std::string::npos ||
           w.find("counted again") != std::string::npos;
  });
}

// A board opens its log once, before the first night, and writes through
// that descriptor on days 1, 2 and 4, not on day 3: every record, written
// into the dated log of the first night, is counted once, the quiet day
// lost nothing, and the nights it wrote say so.
TEST(RunBoardLife, ABoardHoldingItsLogOpenThroughAQuietDayLosesNothing) {
  TempBoard board;
  Downloads downloads;
  board.Write("callers.log", downloads.Records(2));
  const int held = ::open(board.Path("callers.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const bool writes_on[] = {false, true, true, false, true, false};
  for (int night = 0; night < 6; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    if (writes_on[night]) {
      const std::string records = downloads.Records(3);
      ASSERT_EQ(::write(held, records.data(), records.size()),
                static_cast<ssize_t>(records.size()));
    }
    Outcome run = RunOn(board.dir(), night);
    ASSERT_EQ(run.status, 0) << run.words << Joined(run.warnings);
    const bool told = Joined(run.warnings).find(DatedOn(0) + ": the board still writes into it") !=
                      std::string::npos;
    EXPECT_EQ(told, writes_on[night]) << run.words << Joined(run.warnings);
    EXPECT_FALSE(SaysALogWasNotKnown(run.warnings)) << Joined(run.warnings);
    downloads.AreCountedOnceIn(board.dir());
  }
  ::close(held);
  // The record still follows the first night's log.
  std::optional<NightRecord> record = ParseNightRecord(board.Read("tallo.ngt"));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->current.logs.front().name, DatedOn(0));
  EXPECT_EQ(record->current.logs.front().counted, 11 * 80);
}

// Copies the board's directory `from` to `to` as `way` does.
void CopyBoard(const std::string& way, const std::string& from, const std::string& to) {
  std::string command;
  if (way == "cp -a") {
    command = "cp -a '" + from + "' '" + to + "'";
  } else {
    command = "mkdir '" + to + "' && tar -C '" + from + "' -cf - . | tar -C '" + to + "' -xpf -";
  }
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A board copied to a new directory, as cp -a and tar copy it (the same
// bytes, new inodes), once after a run by hand between nights and once
// after a night whose dated log the board still wrote into (the board
// stopped before the copy): the copy's logs are known by what they hold,
// said once as copies, and every download is counted once.
TEST(RunBoardLife, ACopiedBoardIsCountedOnFromWhereTheRecordLeftIt) {
  for (const std::string way : {"cp -a", "tar"}) {
    for (const bool late_write : {false, true}) {
      SCOPED_TRACE(way + (late_write ? ", the board writing into a dated log" : ", by hand"));
      TempBoard top;
      const std::string board = top.Path("board");
      ASSERT_EQ(::mkdir(board.c_str(), 0755), 0);
      Downloads downloads;
      Append(board + "/callers.log", downloads.Records(3));
      ASSERT_EQ(RunOn(board, 0).status, 0);
      Append(board + "/callers.log", downloads.Records(2));
      const int held = ::open((board + "/callers.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(held, 0);
      ASSERT_EQ(RunOn(board, 1).status, 0);
      std::string copied_log;
      if (late_write) {
        const std::string records = downloads.Records(2);
        ASSERT_EQ(::write(held, records.data(), records.size()), 160);
        copied_log = DatedOn(1);
      } else {
        Append(board + "/callers.log", downloads.Records(2));
        ASSERT_EQ(RunOn(board, 1, /*night_run=*/false).status, 0);
        copied_log = "callers.log";
      }
      ::close(held);
      const std::string moved = top.Path("moved");
      CopyBoard(way, board, moved);
      std::filesystem::remove_all(board);
      Append(moved + "/callers.log", downloads.Records(1));
      Outcome first = RunOn(moved, 2);
      ASSERT_EQ(first.status, 0) << Joined(first.warnings);
      EXPECT_FALSE(SaysALogWasNotKnown(first.warnings)) << Joined(first.warnings);
      const std::string recognised = copied_log + ": a copy of the log counted to record ";
      EXPECT_NE(Joined(first.warnings).find(recognised), std::string::npos)
          << Joined(first.warnings);
      downloads.AreCountedOnceIn(moved);
      Append(moved + "/callers.log", downloads.Records(1));
      Outcome next = RunOn(moved, 3);
      ASSERT_EQ(next.status, 0) << next.words;
      EXPECT_EQ(next.warnings, std::vector<std::string>{});  // said once
      downloads.AreCountedOnceIn(moved);
    }
  }
}

// The sysop moves the dated logs of the nights before the archive into it,
// one of them still held open by the board: the record finds each by what
// it holds, among the logs of the archive, and the board's late records in
// it are counted once.
TEST(RunBoardLife, DatedLogsMovedIntoTheArchiveAreFollowedThere) {
  TempBoard board;
  Downloads downloads;
  for (int night = 0; night < 3; ++night) {
    Append(board.Path("callers.log"), downloads.Records(2 + night));
    ASSERT_EQ(RunOn(board.dir(), night).status, 0);
  }
  const int held = ::open(board.Path(DatedOn(1)).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::mkdir(board.Path("old").c_str(), 0755), 0);
  for (int night = 0; night < 3; ++night) {
    ASSERT_EQ(
        ::rename(board.Path(DatedOn(night)).c_str(), board.Path("old/" + DatedOn(night)).c_str()),
        0);
  }
  const std::string late = downloads.Records(2);
  ASSERT_EQ(::write(held, late.data(), late.size()), 160);
  ::close(held);
  for (int night = 3; night < 5; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    Append(board.Path("callers.log"), downloads.Records(1));
    Outcome run = RunOn(board.dir(), night, true, false, "old");
    ASSERT_EQ(run.status, 0) << run.words;
    EXPECT_FALSE(SaysALogWasNotKnown(run.warnings)) << Joined(run.warnings);
    downloads.AreCountedOnceIn(board.dir());
  }
  std::optional<NightRecord> record = ParseNightRecord(board.Read("tallo.ngt"));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->current.logs.front().name, "old/" + DatedOn(0));
}

// A board put back from a backup made after a night, seven nights old: the
// count file and the record alone (the week's dated logs standing), or the
// whole board with the week's dated logs put back beside it. The dated logs
// of the nights after the record's are counted from their start, said once
// (a dry run says it would), then known: after two more nights every
// download is counted once.
TEST(RunBoardLife, ARestoredBoardCountsTheWeeksDatedLogsBackOnce) {
  for (const bool whole_board : {false, true}) {
    SCOPED_TRACE(whole_board ? "the whole board" : "the count file and the record");
    TempBoard top;
    const std::string board = top.Path("board");
    const std::string backup = top.Path("backup");
    ASSERT_EQ(::mkdir(board.c_str(), 0755), 0);
    Downloads downloads;
    for (int night = 0; night < 3; ++night) {
      Append(board + "/callers.log", downloads.Records(2));
      ASSERT_EQ(RunOn(board, night).status, 0);
    }
    CopyBoard("cp -a", board, backup);
    for (int night = 3; night < 10; ++night) {
      Append(board + "/callers.log", downloads.Records(2));
      if (night == 5) {
        ASSERT_EQ(RunOn(board, night, /*night_run=*/false).status, 0);
      }
      Append(board + "/callers.log", downloads.Records(1));
      ASSERT_EQ(RunOn(board, night).status, 0);
    }
    if (whole_board) {
      // The week's dated logs were saved elsewhere; the board is lost.
      const std::string saved = top.Path("saved");
      ASSERT_EQ(::mkdir(saved.c_str(), 0755), 0);
      for (int night = 3; night < 10; ++night) {
        std::filesystem::copy_file(board + "/" + DatedOn(night), saved + "/" + DatedOn(night));
      }
      std::filesystem::remove_all(board);
      CopyBoard("cp -a", backup, board);
      for (int night = 3; night < 10; ++night) {
        std::filesystem::copy_file(saved + "/" + DatedOn(night), board + "/" + DatedOn(night));
      }
    } else {
      for (const char* name : {"tallo.dat", "tallo.ngt"}) {
        std::filesystem::copy_file(backup + "/" + name, board + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
      }
    }
    Outcome dry = RunOn(board, 10, true, /*dry_run=*/true);
    ASSERT_EQ(dry.status, 0) << Joined(dry.warnings);
    for (int night = 3; night < 10; ++night) {
      EXPECT_NE(Joined(dry.warnings)
                    .find(DatedOn(night) + ": a dated log of a night after the night "
                                           "record's (20270103): counted from its start"),
                std::string::npos)
          << Joined(dry.warnings);
    }
    for (int night = 10; night < 12; ++night) {
      SCOPED_TRACE("night " + std::to_string(night));
      Append(board + "/callers.log", downloads.Records(2));
      Outcome run = RunOn(board, night);
      ASSERT_EQ(run.status, 0) << run.words << Joined(run.warnings);
      const bool told =
          Joined(run.warnings).find("a dated log of a night after") != std::string::npos;
      EXPECT_EQ(told, night == 10) << run.words << Joined(run.warnings);
      downloads.AreCountedOnceIn(board);
    }
  }
}

// The record as the release before wrote it: no night, no hash of a log,
// its count file named by the FNV-1a hash of its bytes.
void WriteAsThePreviousRelease(const TempBoard& board) {
  std::optional<NightRecord> record = ParseNightRecord(board.Read("tallo.ngt"));
  ASSERT_TRUE(record.has_value());
  const std::string counts = board.Read("tallo.dat");
  for (NightMarks* marks : {&record->current, &record->before}) {
    marks->night.clear();
    for (LogMark& mark : marks->logs) {
      mark.hashed = false;
      mark.hash_chain = mark.hash = 0;
    }
  }
  record->current.counts_hash =
      Fnv1aHash({reinterpret_cast<const std::uint8_t*>(counts.data()), counts.size()});
  record->before = {};
  const std::string text = NightRecordText(*record);
  ASSERT_EQ(text.find(" 20270"), std::string::npos) << text;
  board.Write("tallo.ngt", text);
}

// A board whose record the release before wrote, beside a dated log the
// board still writes into, one it no longer writes, and a live log a run by
// hand counted: the nights after the upgrade count nothing twice and lose
// nothing, and the record gains its hashes and its night.
TEST(RunBoardLife, ARecordOfThePreviousReleaseIsReadAsItWasMeant) {
  TempBoard board;
  Downloads downloads;
  board.Write("callers.log", downloads.Records(3));
  const int held = ::open(board.Path("callers.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(RunOn(board.dir(), 0).status, 0);
  // A dated log the board no longer writes, its mark without a hash.
  Append(board.Path("callers.log"), downloads.Records(2));
  ASSERT_EQ(RunOn(board.dir(), 1).status, 0);
  Append(board.Path("callers.log"), downloads.Records(2));
  ASSERT_EQ(RunOn(board.dir(), 1, /*night_run=*/false).status, 0);
  WriteAsThePreviousRelease(board);
  const std::string records = downloads.Records(2);
  ASSERT_EQ(::write(held, records.data(), records.size()), 160);
  ::close(held);
  Append(board.Path("callers.log"), downloads.Records(1));
  for (int night = 2; night < 4; ++night) {
    Outcome run = RunOn(board.dir(), night);
    ASSERT_EQ(run.status, 0) << run.words << Joined(run.warnings);
    EXPECT_FALSE(SaysALogWasNotKnown(run.warnings)) << Joined(run.warnings);
    downloads.AreCountedOnceIn(board.dir());
  }
  std::optional<NightRecord> record = ParseNightRecord(board.Read("tallo.ngt"));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->current.night, "20270104");
  for (const LogMark& mark : record->current.logs) EXPECT_TRUE(mark.hashed) << mark.name;
}

// The record's words say only what is so: a run by hand without a record
// makes none, and a night refused counts nothing from a dated log.
TEST(RunBoardLife, TheNightsWordsAreTrue) {
  {
    SCOPED_TRACE("the record gone, a run by hand");
    TempBoard board;
    Downloads downloads;
    board.Write("callers.log", downloads.Records(2));
    ASSERT_EQ(RunOn(board.dir(), 0).status, 0);
    ASSERT_EQ(::unlink(board.Path("tallo.ngt").c_str()), 0);
    Outcome hand = RunOn(board.dir(), 0, /*night_run=*/false);
    ASSERT_EQ(hand.status, 0) << hand.words;
    ASSERT_EQ(hand.warnings.size(), 1u) << Joined(hand.warnings);
    EXPECT_NE(hand.warnings[0].find("put tallo.ngt back beside the count file from the backup"),
              std::string::npos)
        << hand.warnings[0];
    EXPECT_EQ(hand.warnings[0].find("made anew"), std::string::npos) << hand.warnings[0];
    EXPECT_FALSE(board.Exists("tallo.ngt"));
  }
  {
    SCOPED_TRACE("a night refused after a late write into a dated log");
    TempBoard board;
    Downloads downloads;
    board.Write("callers.log", downloads.Records(2));
    ASSERT_EQ(RunOn(board.dir(), 0).status, 0);
    Append(board.Path(DatedOn(0)), downloads.Records(1));
    // Lines that end LF alone: a log refused before anything is counted.
    std::string odd = downloads.Records(2);
    for (std::size_t at; (at = odd.find("\r\n")) != std::string::npos;) odd.replace(at, 2, " \n");
    board.Write("callers.log", odd);
    Outcome refused = RunOn(board.dir(), 1);
    EXPECT_EQ(refused.status, 59) << refused.words;
    EXPECT_EQ(Joined(refused.warnings).find("counted from it by this run"), std::string::npos)
        << Joined(refused.warnings);
  }
}

std::string Source(const std::string& path) {
  return testing::ReadFileBytes(std::string(TALLO_SOURCE_DIR) + "/" + path);
}

// The commands of the README's section on moving, backing up and
// restoring a board, in the order it gives them.
std::vector<std::string> ReadmeCommands() {
  const std::string readme = Source("README.md");
  const std::size_t at = readme.find("### Moving, backing up and restoring a board\n");
  EXPECT_NE(at, std::string::npos);
  const std::size_t fence = readme.find("```\n", at) + 4;
  const std::string block = readme.substr(fence, readme.find("```", fence) - fence);
  std::vector<std::string> commands;
  for (std::size_t from = 0; from < block.size();) {
    const std::size_t end = block.find('\n', from);
    commands.push_back(block.substr(from, end - from));
    from = end + 1;
  }
  return commands;
}

// The manual's commands in its section on it, as a shell reads them.
std::vector<std::string> ManualCommands() {
  const std::string manual = Source("doc/tallo.1");
  const std::size_t at = manual.find(".SH \"MOVING, BACKING UP AND RESTORING A BOARD\"");
  EXPECT_NE(at, std::string::npos);
  const std::string section = manual.substr(at, manual.find("\n.SH ", at + 1) - at);
  std::vector<std::string> commands;
  for (std::size_t from = section.find("\n.B "); from != std::string::npos;
       from = section.find("\n.B ", from + 1)) {
    std::string line = section.substr(from + 4, section.find('\n', from + 1) - from - 4);
    for (std::size_t dash; (dash = line.find("\\-")) != std::string::npos;) line.erase(dash, 1);
    commands.push_back(line);
  }
  return commands;
}

// Runs `command` as written, its /srv and /backup those of the scratch
// directory `top`.
void RunAsWritten(std::string command, const std::string& top) {
  for (const std::string dir : {"/srv", "/backup"}) {
    for (std::size_t at; (at = command.find(" " + dir)) != std::string::npos;) {
      command.replace(at + 1, dir.size(), top + dir);
    }
  }
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The README's steps, as written, on a board of nights: a backup after a
// night, the count file and record lost a week on and put back from it,
// then the board copied to a new directory. Every download is counted once,
// and the manual gives the README's commands.
TEST(RunBoardLife, TheDocumentedStepsMoveBackUpAndRestoreABoard) {
  const std::vector<std::string> readme = ReadmeCommands();
  ASSERT_EQ(readme.size(), 3u);
  const std::vector<std::string> manual = ManualCommands();
  for (const std::string& command : readme) {
    EXPECT_NE(std::find(manual.begin(), manual.end(), command), manual.end()) << command;
  }
  const std::string& copy = readme[0];
  const std::string& back_up = readme[1];
  const std::string& restore = readme[2];
  TempBoard top;
  for (const char* dir : {"srv", "srv/bbs", "backup"}) {
    ASSERT_EQ(::mkdir(top.Path(dir).c_str(), 0755), 0);
  }
  const std::string board = top.Path("srv/bbs");
  Downloads downloads;
  for (int night = 0; night < 9; ++night) {
    Append(board + "/callers.log", downloads.Records(2));
    if (night == 4) {
      ASSERT_EQ(RunOn(board, night, /*night_run=*/false).status, 0);
    }
    ASSERT_EQ(RunOn(board, night).status, 0);
    if (night == 1) RunAsWritten(back_up, top.dir());
  }
  for (const char* name : {"/tallo.dat", "/tallo.ngt"}) std::filesystem::remove(board + name);
  RunAsWritten(restore, top.dir());
  for (int night = 9; night < 11; ++night) {
    Append(board + "/callers.log", downloads.Records(2));
    ASSERT_EQ(RunOn(board, night).status, 0);
    downloads.AreCountedOnceIn(board);
  }
  RunAsWritten(copy, top.dir());
  std::filesystem::remove_all(board);
  const std::string moved = top.Path("srv/bbs-new");
  for (int night = 11; night < 13; ++night) {
    Append(moved + "/callers.log", downloads.Records(2));
    Outcome run = RunOn(moved, night);
    ASSERT_EQ(run.status, 0) << run.words;
    EXPECT_FALSE(SaysALogWasNotKnown(run.warnings)) << Joined(run.warnings);
    downloads.AreCountedOnceIn(moved);
  }
}

}  // namespace
}  // namespace tallo

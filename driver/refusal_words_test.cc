// Every refusal of a run, in the words a sysop reads: the status, and the
// whole line that says what is wrong and what to do. A table of boards, one
// refusal each, held word for word.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "base/accounts.h"
#include "driver/run.h"
#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/captured_run.h"

namespace tallo {
namespace {

using testing::TempBoard;

// Month, day, year, as the run's clock gives it: 12-30-2026 makes tonight's dated log
// callers.log-20261230, the name one case below writes beforehand. The two must change together.
constexpr char kDate[] = "12-30-2026";
// The cases that spoil the log work on a copy, stepping through it 80 bytes at a time, the length
// of a record.
const std::string kLog = testing::DownloadRounds({"A.ZIP"}, 2);

// A status of -1 is none a run returns, so a result never filled in cannot pass for a refusal.
struct Refused {
  int status = -1;
  std::string words;  // standard error, the report's line left out
};

// The table fills these fields by position, so their order here is part of the cases. An empty {}
// is a plain run: the log stays in place, no directory was named, and the bulletin gets its
// default name.
struct RunOptions {
  bool set_aside = false;
  bool board_named = false;
  std::optional<std::uint32_t> run_user;
  std::string bulletin;
};

Refused RunOn(const TempBoard& board, const RunOptions& options) {
  testing::FixedClock clock(kDate);
  RunState state(PosixFileSystem(), clock);
  // One is the path the run opens, the other the path its messages show. Both are the same here,
  // so %DIR% in a case can stand for either.
  state.board_dir = board.dir();
  state.board_path = board.dir();
  state.board_named = options.board_named;
  if (options.set_aside) state.night.aside.step = SetAsideStep::kWanted;
  state.command_tail = options.bulletin;
  // Only the user the run judges by changes. The process keeps its own, and the board's files stay
  // owned by it, which is how a log comes to belong to somebody else.
  if (options.run_user) state.identity.uid = *options.run_user;
  // Were there no newline in the errors, find would give npos, and npos + 1 wraps to 0: the whole
  // text is then kept and shown by the failed comparison.
  const testing::CapturedRun run = testing::RunCaptured(state);
  // The report's line first, then the words.
  return {run.status, run.errors.substr(run.errors.find('\n') + 1)};
}

TEST(RefusalWords, EachRefusalSaysWhatIsWrongAndWhatToDo) {
  // One above the user that makes the board's files, and so never their owner.
  const std::uint32_t other = static_cast<std::uint32_t>(::geteuid() + 1);
  const struct {
    const char* what;
    std::function<void(const TempBoard&)> prepare;
    RunOptions options;
    int status;
    std::string words;  // %DIR% is the board's directory
  } cases[] = {
      {"-C naming no board",
       [](const TempBoard&) {},
       {false, true, std::nullopt, ""},
       53,
       "tallo: no caller log or count file in %DIR%, nothing counted or made; is it the board's "
       "directory? (a new board is made by a run started in it, without -C)"},
      {"no log to set aside",
       [](const TempBoard& b) { ASSERT_EQ(::unlink(b.Path("callers.log").c_str()), 0); },
       {true, false, std::nullopt, ""},
       53,
       "tallo: no caller log in %DIR%, nothing counted or made; is it the board's directory?"},
      {"tonight's dated log there already",
       [](const TempBoard& b) { b.Write("callers.log-20261230", ""); },
       {true, false, std::nullopt, ""},
       58,
       "tallo: callers.log-20261230 already exists (set aside tonight already?): nothing "
       "counted, callers.log stays for the next night"},
      {"a log whose CRs were lost",
       [](const TempBoard& b) {
         std::string log = kLog;
         // A record's CR is its byte 78 and its LF byte 79, counted from 0. The loop blanks bytes
         // 78, 158, 238 and so on, leaving the length and each LF as they were.
         for (std::size_t at = 78; at < log.size(); at += 80) log[at] = ' ';
         b.Write("callers.log", log);
       },
       {},
       59,
       "tallo: callers.log: its lines end with LF alone, not CR LF: not a caller log of 80-byte "
       "records, nothing counted; restore the CRs (sed -i 's/$/\\r/' callers.log, or unix2dos "
       "callers.log) and run tallo again"},
      {"a log of lines ending CR LF, each shorter than a record",
       [](const TempBoard& b) {
         std::string lines;
         // Keeps the first 40 bytes of each record and adds CR LF: lines of 42 bytes, rightly
         // ended but none of them 80 long.
         for (std::size_t at = 0; at < kLog.size(); at += 80) lines += kLog.substr(at, 40) + "\r\n";
         b.Write("callers.log", lines);
       },
       {},
       59,
       "tallo: callers.log: its lines end with CR LF but none is 80 bytes long: not a caller log "
       "of 80-byte records, nothing counted; have the board write each record in 80 bytes, CR LF "
       "its last two"},
      {"two spellings of the log",
       [](const TempBoard& b) { b.Write("CALLERS.LOG", kLog); },
       {},
       64,
       "tallo: CALLERS.LOG and callers.log: two spellings of one of the board's files, and which "
       "of them the board writes cannot be told; keep that one alone and run tallo again"},
      {"a bulletin named as a board file",
       [](const TempBoard&) {},
       {false, false, std::nullopt, "TALLO.DAT"},
       64,
       "tallo: TALLO.DAT: the name of the board's tallo.dat; give the bulletin a name of its "
       "own"},
      {"a bulletin named as a new file",
       [](const TempBoard&) {},
       {false, false, std::nullopt, ".tallo-new-x.txt"},
       64,
       "tallo: .tallo-new-x.txt: a name tallo keeps for its new files"},
      {"a log that is a link, set aside",
       [](const TempBoard& b) {
         // The log still exists behind the link, so the link itself is refused, not a missing
         // file.
         ASSERT_EQ(::rename(b.Path("callers.log").c_str(), b.Path("real.log").c_str()), 0);
         ASSERT_EQ(::symlink("real.log", b.Path("callers.log").c_str()), 0);
       },
       {true, false, std::nullopt, ""},
       64,
       "tallo: callers.log: a symbolic link, not a regular file"},
      {"a count file that is a link",
       [](const TempBoard& b) {
         ASSERT_EQ(::rename(b.Path("tallo.dat").c_str(), b.Path("real.dat").c_str()), 0);
         ASSERT_EQ(::symlink("real.dat", b.Path("tallo.dat").c_str()), 0);
       },
       {},
       64,
       "tallo: tallo.dat: a symbolic link, not a regular file"},
      {"a write-protected count file, a night",
       [](const TempBoard& b) { ASSERT_EQ(::chmod(b.Path("tallo.dat").c_str(), 0444), 0); },
       {true, false, std::nullopt, ""},
       75,
       "tallo: tallo.dat: write-protected: give the write back (chmod u+w tallo.dat) for tallo "
       "to change it; nothing counted, callers.log stays for the next night"},
      {"a log whose new log the run could not give its owner",
       [](const TempBoard&) {},
       {true, false, other, ""},
       75,
       "tallo: callers.log: owned by " + UserShown(::geteuid()) + ", not by " + UserShown(other) +
           ", who counts this board: its new empty log could not be given to " +
           UserShown(::geteuid()) + "; give callers.log to " + UserShown(other) + " (chown " +
           UserShown(other) +
           " callers.log); nothing counted, callers.log stays for the next "
           "night"},
      {"another run at work",
       [](const TempBoard& b) {
         b.Write("tallo.lck", "");
         ASSERT_EQ(::chmod(b.Path("tallo.lck").c_str(), 0600), 0);
         // Static, so that the descriptor outlives this function: closing it would drop the lock
         // before the run starts. When the test is repeated in one process, the earlier descriptor
         // is closed first.
         static int held = -1;
         if (held >= 0) ::close(held);
         held = ::open(b.Path("tallo.lck").c_str(), O_RDONLY | O_CLOEXEC);
         // A flock lock belongs to the open file, not to the process, so the run is shut out
         // though it works in this same process. An fcntl record lock would not conflict here.
         ASSERT_EQ(::flock(held, LOCK_EX), 0);
       },
       {},
       75,
       "tallo: tallo.lck: held by another program (another run of tallo?)"},
      {"the bulletin's directory missing",
       [](const TempBoard&) {},
       {false, false, std::nullopt, "gone/BLT3.TXT"},
       76,
       "tallo: %DIR%/gone: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.Write("callers.log", kLog);
    // Empty but present, since some cases rename it or change its mode.
    board.Write("tallo.dat", "");
    // Either file alone would make the directory a board, so both go. The case is known by its
    // text, which must stay the same here and in the table.
    if (std::string(c.what) == "-C naming no board") {
      ASSERT_EQ(::unlink(board.Path("callers.log").c_str()), 0);
      ASSERT_EQ(::unlink(board.Path("tallo.dat").c_str()), 0);
    }
    // An ASSERT that fails in there leaves only that function: the case still runs, and the test
    // is marked failed.
    c.prepare(board);
    Refused refused = RunOn(board, c.options);
    std::string words = c.words + "\n";
    // Replaces the first %DIR% alone, 5 being its length; no case holds two.
    if (auto at = words.find("%DIR%"); at != std::string::npos) words.replace(at, 5, board.dir());
    EXPECT_EQ(refused.status, c.status);
    // Compared whole, so a further warning line on standard error fails the case too.
    EXPECT_EQ(refused.words, words);
  }
}

}  // namespace
}  // namespace tallo

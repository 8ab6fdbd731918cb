// The built program killed with SIGKILL at seeded random moments of runs over
// a large caller log: every time the count file and the bulletin are each
// the old one or the new one, never anything else, and the next run goes on
// from whatever the killed one left and removes what it left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "base/file_system.h"
#include "testing/board.h"
#include "testing/count_model.h"
#include "testing/count_prefix.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using Clock = std::chrono::steady_clock;

// About 600,000 records, half of them downloads: most of a few thousand
// popular files, the rest of files seen once, so that both raised counts
// and new records are being written wherever a kill lands.
std::string LargeLog(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string log;
  log.reserve(600'000 * 80);
  for (int r = 0; r < 600'000; ++r) {
    std::uint64_t draw = random();
    if (draw % 2 == 0) {
      log += testing::CallerRecord("0930 Logon: Ada Marlowe, node " + std::to_string(draw % 7));
      continue;
    }
    std::string name = draw % 10 < 7 ? "pop" + std::to_string(draw / 10 % 3000) + ".zip"
                                     : "once" + std::to_string(r) + ".lzh";
    if (draw % 3 == 0) name[0] = 'P';
    log += testing::CallerRecord("0931 File [" + name + "] downloaded by Bert Quince");
  }
  return log;
}

struct Outcome {
  bool killed = false;  // SIGKILL ended it, rather than its own end
  std::string count_file;
  std::string bulletin;
  std::vector<std::string> dates;
};

// The bulletin a whole run leaves on the dates a run may take, from the
// count file `counts`: a board of its own holds the log, and each call
// gives it these counts and runs it in this process.
class WholeRun {
 public:
  explicit WholeRun(const std::string& log) { board_.Write("callers.log", log); }

  std::vector<std::string> Bulletins(const std::string& counts,
                                     const std::vector<std::string>& dates) {
    std::vector<std::string> bulletins;
    for (const std::string& date : dates) {
      board_.Write("tallo.dat", counts);
      testing::FixedClock clock(date);
      EXPECT_EQ(testing::RunOnBoard(PosixFileSystem(), board_, clock), 0);
      bulletins.push_back(board_.Read("Tallo.txt"));
    }
    return bulletins;
  }

 private:
  testing::TempBoard board_;
};

bool IsOneOf(const std::string& bulletin, const std::vector<std::string>& bulletins) {
  return std::find(bulletins.begin(), bulletins.end(), bulletin) != bulletins.end();
}

// One run of the program, killed after `delay` unless it ends first.
Outcome RunAndKill(const testing::TempBoard& board, Clock::duration delay) {
  Outcome outcome;
  outcome.dates.push_back(SystemClock().TodayText());
  pid_t pid = testing::StartTallo(board.dir());
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  int status = testing::WaitForTallo(pid);
  outcome.dates.push_back(SystemClock().TodayText());
  outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  EXPECT_TRUE(outcome.killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
      << "wait status " << status;
  outcome.count_file = board.Read("tallo.dat");
  outcome.bulletin = board.Exists("Tallo.txt") ? board.Read("Tallo.txt") : "";
  return outcome;
}

TEST(RunKill, AKilledRunLeavesTheOldFilesOrTheNewOnes) {
  constexpr int kKills = 20;
  constexpr int kMostAttempts = 60;
  constexpr auto kTimeBudget = std::chrono::seconds(60);
  const std::string log = LargeLog(6);
  const std::vector<std::string> keys = testing::DownloadKeys(log);
  testing::TempBoard board;
  board.Write("callers.log", log);
  board.Write("tallo.dat", "");

  // How long a whole run takes here, measured on a copy: kills are drawn
  // from that span, which shrinks whenever a run ends before its kill.
  Clock::duration span;
  {
    testing::TempBoard copy;
    copy.Write("callers.log", log);
    copy.Write("tallo.dat", "");
    Clock::time_point start = Clock::now();
    ASSERT_EQ(testing::ExitOf(testing::WaitForTallo(testing::StartTallo(copy.dir()))), 0);
    span = Clock::now() - start;
  }

  WholeRun whole_run(log);
  std::mt19937_64 random(20);
  int kills = 0, attempts = 0, mid_count = 0;
  std::string before = board.Read("tallo.dat");
  std::string bulletin_before;
  Clock::time_point began = Clock::now();
  while (kills < kKills && attempts < kMostAttempts && Clock::now() - began < kTimeBudget) {
    ++attempts;
    auto delay =
        Clock::duration(std::uniform_int_distribution<Clock::rep>(0, span.count())(random));
    Outcome outcome = RunAndKill(board, delay);
    SCOPED_TRACE("attempt " + std::to_string(attempts));
    ASSERT_EQ(board.Read("callers.log").size(), log.size());
    std::optional<std::size_t> counted =
        testing::DownloadsCounted(before, keys, outcome.count_file, outcome.dates);
    ASSERT_TRUE(counted == 0u || counted == keys.size())
        << "the count file is neither the old one nor the new one";
    // The bulletin is the one the run found or the one a whole run from the
    // same counts writes; it is the new one once the counts are.
    std::vector<std::string> new_bulletins = whole_run.Bulletins(before, outcome.dates);
    bool new_bulletin = IsOneOf(outcome.bulletin, new_bulletins);
    EXPECT_TRUE(new_bulletin || outcome.bulletin == bulletin_before)
        << "the bulletin is neither the old one nor the new one";
    EXPECT_TRUE(new_bulletin || counted != keys.size()) << "new counts beside an old bulletin";
    if (outcome.killed) {
      ++kills;
      mid_count += counted == 0u && outcome.count_file != "";
    } else {
      EXPECT_EQ(*counted, keys.size());
      span = span * 3 / 4;
    }
    before = outcome.count_file;
    bulletin_before = outcome.bulletin;
  }
  ASSERT_EQ(board.Read("callers.log"), log);

  // A run that is not stopped counts the whole log again over what the
  // killed runs left, and cleans up after them.
  std::vector<std::string> dates = {SystemClock().TodayText()};
  ASSERT_EQ(testing::ExitOf(testing::WaitForTallo(testing::StartTallo(board.dir()))), 0);
  dates.push_back(SystemClock().TodayText());
  std::string after = board.Read("tallo.dat");
  EXPECT_EQ(testing::DownloadsCounted(before, keys, after, dates), keys.size());
  EXPECT_TRUE(IsOneOf(board.Read("Tallo.txt"), whole_run.Bulletins(before, dates)));
  EXPECT_EQ(after.size() % 26, 0u);
  EXPECT_TRUE(testing::NamesHeldTwice(after).empty());
  EXPECT_FALSE(board.Exists("dnld.log"));
  EXPECT_EQ(testing::NewFilesIn(board.dir()), std::vector<std::string>{});

  RecordProperty("kills", kills);
  RecordProperty("kills_mid_count", mid_count);
  std::printf("kills survived: %d of %d runs, %d of them before the commit\n", kills, attempts,
              mid_count);
  EXPECT_GT(kills, 0);
}

// The check itself: what no prefix of the downloads leaves is told apart.
TEST(RunKill, TheCheckTellsAPrefixFromWhatNoPrefixLeaves) {
  using testing::CountRecordBytes;
  const std::string header = CountRecordBytes(1, "tallo.$$$", "01-01-1990");
  const std::string before = header + CountRecordBytes(5, "A.ZIP", "01-01-1990");
  const std::vector<std::string> keys = {"A.ZIP       ", "B.ZIP       ", "A.ZIP       "};
  const std::vector<std::string> dates = {"02-02-1990"};
  const std::string b1 = CountRecordBytes(1, "B.ZIP", "02-02-1990");
  const struct {
    std::string after;
    std::optional<std::size_t> counted;
  } cases[] = {
      {before, 0},
      {header + CountRecordBytes(6, "A.ZIP", "02-02-1990"), 1},
      {header + CountRecordBytes(5, "A.ZIP", "02-02-1990"), 0},  // its count not yet stored
      {header + CountRecordBytes(6, "A.ZIP", "01-01-1990"), std::nullopt},         // count, no date
      {header + CountRecordBytes(6, "A.ZIP", "02-02-1990") + b1.substr(0, 9), 1},  // cut append
      {header + CountRecordBytes(7, "A.ZIP", "02-02-1990") + b1, 3},
      {header + CountRecordBytes(7, "A.ZIP", "02-02-1990"), std::nullopt},  // B lost
      {header + CountRecordBytes(5, "A.ZIP", "02-02-1990") + b1, std::nullopt},
      {header + CountRecordBytes(6, "A.ZIP", "03-03-1990"), std::nullopt},     // no date of the run
      {header + CountRecordBytes(6, "A.ZIP", "02-02-1990", 1), std::nullopt},  // spare changed
      {before + b1.substr(0, 9), std::nullopt},  // a part-record where none was appended
      {header + CountRecordBytes(6, "A.ZIP", "02-02-1990") + b1 + b1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testing::DownloadsCounted(before, keys, c.after, dates), c.counted)
        << testing::DownloadsCounted(before, keys, c.after, dates).value_or(99);
  }
  EXPECT_EQ(testing::NamesHeldTwice(before + b1 + b1), std::vector<std::string>{"B.ZIP       "});
}

}  // namespace
}  // namespace tallo

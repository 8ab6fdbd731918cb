// Nights of the built program with --set-aside on boards that write their
// caller log all the while, as boards do: one that opens its log anew for
// every few records, one that holds it open from its start, one that writes
// sessions of records through one descriptor. Each night is a day of its
// own (the faked clock of testing/faked_clock.cc). Nights run whole, killed at random moments,
// stopped by signals at each call of their end, and short of file descriptors: every record the
// board wrote stands whole in one log, and once the board stops and one more night has run, every
// download is counted exactly once.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "testing/accounts.h"
#include "testing/appending_board.h"
#include "testing/board.h"
#include "testing/file_tree.h"
#include "testing/night_tally.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::TempBoard;
using Steady = std::chrono::steady_clock;

constexpr char kFirstNight[] = "2027-01-01";

using testing::AppendingBoard;
using testing::BoardKind;
using testing::BoardRecord;
using testing::NumberOf;

// A board directory of the board's user, beside which the nights run.
struct Scene {
  TempBoard top;
  std::string board = top.Path("board");
  uid_t user;
  gid_t group;

  Scene() {
    const bool root = ::geteuid() == 0;
    user = root ? testing::UserIdsWithoutAccount(53000, 1).front() : ::geteuid();
    group = root ? testing::GroupIdsWithoutAccount(53000, 1).front() : ::getegid();
    EXPECT_EQ(::chmod(top.dir().c_str(), 0755), 0);
    EXPECT_EQ(::mkdir(board.c_str(), 0755), 0);
    EXPECT_EQ(::chown(board.c_str(), user, group), 0);
  }

  // A file of the board's user in the board.
  void Write(const std::string& name, const std::string& bytes) const {
    testing::WriteFileBytes(board + "/" + name, bytes);
    EXPECT_EQ(::chown((board + "/" + name).c_str(), user, group), 0);
  }
  // Appends as the board does, making the file its user's when missing.
  void Append(const std::string& name, const std::string& bytes) const {
    const std::string path = board + "/" + name;
    const bool made = !std::filesystem::exists(path);
    std::ofstream(path, std::ios::app) << bytes;
    if (made) {
      EXPECT_EQ(::chown(path.c_str(), user, group), 0);
    }
  }

  // The night `n` (from 0): a day of its own.
  testing::Launch Night(int n, bool as_board_user = true) const {
    testing::Launch launch;
    launch.dir = top.dir();
    launch.args = {"-C", "board", "--set-aside", "BLT3.TXT"};
    launch.faked_date = testing::DaysAfter(kFirstNight, n);
    if (as_board_user && ::geteuid() == 0) {
      launch.through = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user),
                        "--regid=" + std::to_string(group), "--clear-groups", "--"};
    }
    return launch;
  }

  // How the counts stand against the downloads every log holds.
  testing::Tally Tally() const {
    return testing::TallyOf(testing::CountsOf(testing::ReadFileBytes(board + "/tallo.dat")),
                            testing::DownloadsInLogs({board}));
  }

  // Stops the board, runs the night `night`, and sees every record the
  // board wrote in one log, whole, and every download counted once.
  void LastNightCountsEveryRecordOnce(AppendingBoard& appending, int night, bool as_board_user,
                                      const std::string& what) const {
    const testing::BoardWrote wrote = appending.Stop();
    const long written = wrote.records;
    EXPECT_EQ(wrote.into_removed, 0);
    testing::Finished last = testing::RunProgram(Night(night, as_board_user));
    ASSERT_EQ(last.status, 0) << last.errors;
    const auto [lost, doubled] = LostAndDoubled(written);
    const testing::Tally tally = Tally();
    std::printf(
        "%s: %ld records written, %ld lost, %ld in two logs, %ld counted twice, %ld never "
        "counted\n",
        what.c_str(), written, lost, doubled, tally.twice, tally.never);
    EXPECT_GT(written, 10);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(tally.downloads, written);
    EXPECT_EQ(tally.twice, 0);
    EXPECT_EQ(tally.never, 0);
    EXPECT_EQ(testing::NewFilesIn(board), std::vector<std::string>{});
  }

  // The board's numbered records missing from every log, and those that
  // stand in one twice, out of `written`; every log whole records.
  std::pair<long, long> LostAndDoubled(long written) const {
    std::map<long, int> found;
    for (const auto& entry : std::filesystem::directory_iterator(board)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("callers.log")) continue;
      std::string bytes = testing::ReadFileBytes(entry.path().string());
      EXPECT_EQ(bytes.size() % 80, 0u) << name << ": a record cut";
      for (std::size_t at = 0; at + 80 <= bytes.size(); at += 80) {
        ++found[NumberOf(std::string_view(bytes).substr(at, 80))];
      }
    }
    long lost = 0, doubled = 0;
    for (long n = 0; n < written; ++n) {
      lost += found[n] == 0;
      doubled += found[n] > 1;
    }
    return {lost, doubled};
  }
};

std::string Skipped() {
  std::string missing = testing::FakedDateMissing();
  if (!missing.empty()) return missing;
  if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) return "no /usr/bin/setpriv";
  return "";
}

struct NightsCase {
  BoardKind kind;
  int nights;
  std::chrono::milliseconds between;  // how long the board writes between two nights
  bool as_board_user;
};

class RunSetAsideNights : public ::testing::TestWithParam<NightsCase> {};

// Night after night with the board writing: no record lost, none counted
// twice, and after the board stops and one more night, none never
// counted; every night that found the board still writing into a dated log
// said so.
TEST_P(RunSetAsideNights, EveryRecordIsCountedOnce) {
  if (std::string why = Skipped(); !why.empty()) GTEST_SKIP() << why;
  const NightsCase& c = GetParam();
  if (!c.as_board_user && ::geteuid() != 0) GTEST_SKIP() << "not root: root's nights need root";
  Scene scene;
  AppendingBoard board(scene.board, scene.user, scene.group, c.kind);
  std::this_thread::sleep_for(c.between);
  const bool holds_open = c.kind.records_per_open == 0;
  int warned = 0;
  for (int night = 0; night < c.nights; ++night) {
    testing::Finished run = testing::RunProgram(scene.Night(night, c.as_board_user));
    ASSERT_EQ(run.status, 0) << "night " << night << ": " << run.errors;
    const bool told = run.errors.find("the board still writes into it") != std::string::npos;
    warned += told;
    // The board that holds its first log open writes all its records there:
    // every night after the first finds it writing into that dated log.
    if (holds_open && night > 0) {
      EXPECT_TRUE(told) << "night " << night << ": " << run.errors;
      EXPECT_NE(run.errors.find("callers.log-20270101: the board still writes"), std::string::npos)
          << run.errors;
    }
    std::this_thread::sleep_for(c.between);
  }
  scene.LastNightCountsEveryRecordOnce(board, c.nights, c.as_board_user,
                                       std::to_string(warned) + " nights told of a dated log");
  struct stat log;
  ASSERT_EQ(::stat((scene.board + "/callers.log").c_str(), &log), 0);
  EXPECT_EQ(log.st_uid, scene.user);
}

std::string CaseName(const ::testing::TestParamInfo<NightsCase>& info) {
  return std::string(info.param.kind.name) +
         (info.param.as_board_user ? "AsTheBoardsUser" : "AsRoot");
}

constexpr BoardKind kOpensEveryFewRecords = {"OpensItsLogEveryFewRecords", 8,
                                             std::chrono::microseconds(1000)};
constexpr BoardKind kHoldsOpenFifthOfASecond = {"HoldsItsLogOpenWritingEveryFifthOfASecond", 0,
                                                std::chrono::microseconds(200'000)};
constexpr BoardKind kHoldsOpenSecond = {"HoldsItsLogOpenWritingEverySecond", 0,
                                        std::chrono::microseconds(1'000'000)};

INSTANTIATE_TEST_SUITE_P(
    Boards, RunSetAsideNights,
    ::testing::Values(
        NightsCase{kOpensEveryFewRecords, 20, std::chrono::milliseconds(15), true},
        NightsCase{kOpensEveryFewRecords, 20, std::chrono::milliseconds(15), false},
        NightsCase{kHoldsOpenFifthOfASecond, 10, std::chrono::milliseconds(450), true},
        NightsCase{kHoldsOpenFifthOfASecond, 10, std::chrono::milliseconds(450), false},
        NightsCase{kHoldsOpenSecond, 10, std::chrono::milliseconds(1100), true},
        NightsCase{kHoldsOpenSecond, 10, std::chrono::milliseconds(1100), false}),
    CaseName);

// A board writes a record in two halves through one descriptor, 100 ms
// apart, the night falling between them: the record is counted once, by
// the night after, and no log ever holds a piece of a record in its middle.
TEST(RunSetAsideNightsEdges, ARecordWrittenInTwoHalvesAroundTheNightIsCountedOnce) {
  if (std::string why = Skipped(); !why.empty()) GTEST_SKIP() << why;
  Scene scene;
  const std::string log = scene.board + "/callers.log";
  scene.Write("callers.log", BoardRecord(0));
  int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string record = BoardRecord(1);
  ASSERT_EQ(::write(fd, record.data(), 40), 40);
  pid_t night = testing::StartTallo(scene.Night(0, false));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(::write(fd, record.data() + 40, 40), 40);
  ASSERT_EQ(testing::ExitOf(testing::WaitForTallo(night)), 0);
  ::close(fd);
  for (int n = 1; n <= 2; ++n) {
    testing::Finished run = testing::RunProgram(scene.Night(n, false));
    ASSERT_EQ(run.status, 0) << run.errors;
  }
  const auto [lost, doubled] = scene.LostAndDoubled(2);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(doubled, 0);
  const testing::Tally tally = scene.Tally();
  EXPECT_EQ(tally.downloads, 2);
  EXPECT_EQ(tally.twice, 0);
  EXPECT_EQ(tally.never, 0);
}

// The system calls of a night's end, in the order the run makes them, by
// name: each one's number among the calls of its name in the whole run.
struct SystemCall {
  std::string name;
  int nth;
};

// The launch of `night` through `strace` (its command before the
// night's own): a build with AddressSanitizer keeps its leak check, which
// cannot work under ptrace, to itself.
testing::Launch Traced(testing::Launch night, std::vector<std::string> strace) {
  night.through.insert(night.through.begin(), strace.begin(), strace.end());
  std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0"};
  for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  night.environment = environment;
  return night;
}

// The calls a night makes from its first sync (the run's end begins with
// the new bulletin's) to its exit, read off strace's account of it.
std::vector<SystemCall> CallsOfTheRunsEnd(const std::string& trace) {
  std::ifstream in(trace);
  std::map<std::string, int> seen;
  std::vector<SystemCall> calls;
  const std::regex call(R"(^\d+ +([a-z0-9_]+)\()");
  bool at_end = false;
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, call)) continue;
    const std::string name = match[1];
    const int nth = ++seen[name];
    at_end = at_end || name == "fsync";
    if (at_end && name != "exit_group") calls.push_back({name, nth});
  }
  return calls;
}

// A stop signal, or a kill, at each system call of a night's end in turn,
// each followed by two more nights: no download is counted twice, none is
// never counted. SIGTERM and SIGHUP wait until the night is done.
TEST(RunSetAsideNightsEdges, ASignalAtEachCallOfTheRunsEndLosesNothingAndCountsNothingTwice) {
  if (std::string why = Skipped(); !why.empty()) GTEST_SKIP() << why;
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  if (TALLO_EMULATED) {
    GTEST_SKIP() << "under an emulator strace sees the emulator's system calls, not the "
                    "program's";
  }
  auto prepare = [](Scene& scene) {
    scene.Write("callers.log", BoardRecord(0) + BoardRecord(1));
    testing::Finished first = testing::RunProgram(scene.Night(0, false));
    EXPECT_EQ(first.status, 0) << first.errors;
    scene.Append("callers.log", BoardRecord(2) + BoardRecord(3));
    // A dated log the board still writes into, that the record follows.
    scene.Append("callers.log-20270101", BoardRecord(4));
  };
  std::vector<SystemCall> calls;
  {
    Scene scene;
    prepare(scene);
    const std::string trace = scene.top.Path("trace");
    testing::Launch traced =
        Traced(scene.Night(1, false), {"/usr/bin/strace", "-f", "-qq", "-o", trace, "--"});
    ASSERT_EQ(testing::RunProgram(traced).status, 0);
    calls = CallsOfTheRunsEnd(trace);
  }
  ASSERT_GT(calls.size(), 20u);
  int between_renames = 0, runs = 0, held = 0;
  for (int signal_number : {SIGTERM, SIGHUP, SIGKILL}) {
    for (const SystemCall& at : calls) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + " at " + at.name + " #" +
                   std::to_string(at.nth));
      Scene scene;
      prepare(scene);
      testing::Launch night = Traced(
          scene.Night(1, false), {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                  "inject=" + at.name + ":signal=" + std::to_string(signal_number) +
                                      ":when=" + std::to_string(at.nth),
                                  "--"});
      testing::Finished stopped = testing::RunProgram(night);
      ++runs;
      // strace ends as its tracee did: by the signal.
      const bool by_signal = stopped.status == 1000 + signal_number;
      EXPECT_TRUE(by_signal || stopped.status == 0) << stopped.status << ": " << stopped.errors;
      const bool counted = testing::CountsOf(testing::ReadFileBytes(scene.board + "/tallo.dat"))
                               .count("F03.ZIP     ") != 0;
      const bool dated = std::filesystem::exists(scene.board + "/callers.log-20270102");
      between_renames += counted && !dated;
      if (signal_number != SIGKILL) {
        // Never a night half done: a signal that came during the commit
        // waited for its end, and says so. (A call of the end's name may
        // fall before the commit in one run and not another: the signal
        // then ends the run with nothing done.)
        EXPECT_FALSE(counted && !dated) << stopped.errors;
        const bool told = stopped.errors.find(
                              "came during the night's commit: it waited until "
                              "the night was done (the counts are saved)") != std::string::npos;
        if (told) {
          EXPECT_TRUE(by_signal && counted && dated) << stopped.errors;
        }
        held += told;
      }
      scene.Append("callers.log", BoardRecord(5));
      for (int n = 2; n <= 3; ++n) {
        testing::Finished next = testing::RunProgram(scene.Night(n, false));
        ASSERT_EQ(next.status, 0) << next.errors;
      }
      const testing::Tally tally = scene.Tally();
      EXPECT_EQ(tally.downloads, 6);
      EXPECT_EQ(tally.twice, 0);
      EXPECT_EQ(tally.never, 0);
      EXPECT_EQ(testing::NewFilesIn(scene.board), std::vector<std::string>{});
    }
  }
  std::printf(
      "%d nights stopped at %zu calls of the run's end; %d killed between the count "
      "file's rename and the log's; %d stop signals held until the night was done\n",
      runs, calls.size(), between_renames, held);
  EXPECT_GT(between_renames, 0);
  EXPECT_GT(held, static_cast<int>(calls.size()));
}

// A night killed at each rename of its end (its log's exchange for the new
// one, then the dated name), in a board of root's whose log is the board's
// user's and in a board of the board's user: at once after the kill the
// board has its log to write into, a dry run then ends 0, and the next
// run, of either kind, finishes the set-aside (saying so once), leaves no
// stray, and every download is counted once.
TEST(RunSetAsideNightsEdges, ANightKilledAtEachRenameLeavesALogAndTheNextRunFinishesIt) {
  if (std::string why = Skipped(); !why.empty()) GTEST_SKIP() << why;
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  if (TALLO_EMULATED) {
    GTEST_SKIP() << "under an emulator strace sees the emulator's system calls, not the "
                    "program's";
  }
  const bool root = ::geteuid() == 0;
  if (!root) std::printf("not root: the board of root's is left out\n");
  int finished = 0;
  for (const bool roots_board : {true, false}) {
    if (roots_board && !root) continue;
    for (int nth = 1; nth <= 2; ++nth) {
      for (const bool next_is_night : {true, false}) {
        SCOPED_TRACE(std::string(roots_board ? "root's board" : "the board user's board") +
                     ", killed at rename " + std::to_string(nth) +
                     (next_is_night ? ", then a night" : ", then a plain run"));
        Scene scene;
        if (roots_board) {
          ASSERT_EQ(::chown(scene.board.c_str(), 0, 0), 0);
        }
        scene.Write("callers.log", BoardRecord(0) + BoardRecord(1));
        ASSERT_EQ(testing::RunProgram(scene.Night(0, false)).status, 0);
        scene.Append("callers.log", BoardRecord(2));
        testing::Finished killed = testing::RunProgram(
            Traced(scene.Night(1, false),
                   {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e",
                    "inject=renameat2:signal=SIGKILL:when=" + std::to_string(nth), "--"}));
        ASSERT_EQ(killed.status, 1000 + SIGKILL) << killed.errors;
        // The board's log stands, its user's, before any run.
        struct stat log;
        ASSERT_EQ(::stat((scene.board + "/callers.log").c_str(), &log), 0);
        EXPECT_EQ(log.st_uid, scene.user);
        scene.Append("callers.log", BoardRecord(3));
        testing::Launch dry = scene.Night(2, false);
        dry.args.insert(dry.args.begin(), "-n");
        testing::Finished previewed = testing::RunProgram(dry);
        EXPECT_EQ(previewed.status, 0) << previewed.errors;
        EXPECT_EQ(previewed.errors.find("a run would give it its dated name") != std::string::npos,
                  nth == 2)
            << previewed.errors;
        testing::Launch next = scene.Night(2, false);
        if (!next_is_night) next.args = {"-C", "board", "BLT3.TXT"};
        testing::Finished run = testing::RunProgram(next);
        ASSERT_EQ(run.status, 0) << run.errors;
        const bool told =
            run.errors.find("given its dated name, callers.log-20270102") != std::string::npos;
        finished += told;
        // Killed at the exchange, the log stayed in place: nothing to finish.
        EXPECT_EQ(told, nth == 2) << run.errors;
        EXPECT_EQ(std::filesystem::exists(scene.board + "/callers.log-20270102"), nth == 2);
        EXPECT_EQ(testing::NewFilesIn(scene.board), std::vector<std::string>{});
        scene.Append("callers.log", BoardRecord(4));
        testing::Finished again = testing::RunProgram(scene.Night(3, false));
        ASSERT_EQ(again.status, 0) << again.errors;
        EXPECT_EQ(again.errors.find("given its dated name"), std::string::npos) << again.errors;
        const auto [lost, doubled] = scene.LostAndDoubled(5);
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(doubled, 0);
        const testing::Tally tally = scene.Tally();
        EXPECT_EQ(tally.downloads, 5);
        EXPECT_EQ(tally.twice, 0);
        EXPECT_EQ(tally.never, 0);
      }
    }
  }
  EXPECT_EQ(finished, root ? 4 : 2);
}

// Nights killed at random moments while the board writes, by its log's name
// and in sessions through one descriptor, and now and then killed just
// before the log's rename: no record is ever lost or counted twice, and a
// last whole night counts every one that is left.
TEST(RunSetAsideNightsEdges, NightsKilledAtRandomMomentsLoseNothingAndCountNothingTwice) {
  if (std::string why = Skipped(); !why.empty()) GTEST_SKIP() << why;
  // Under an emulator strace would see the emulator's calls.
  const bool strace = ::access("/usr/bin/strace", X_OK) == 0 && !TALLO_EMULATED;
  int kills = 0, completed = 0, injected = 0;
  int night = 0;
  for (const BoardKind& kind : {BoardKind{"by name", 1, std::chrono::microseconds(1000)},
                                BoardKind{"in sessions", 20, std::chrono::microseconds(1000)}}) {
    SCOPED_TRACE(kind.name);
    Scene scene;
    AppendingBoard board(scene.board, scene.user, scene.group, kind);
    std::mt19937 random(20261230);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // How long a night takes here, from a few whole ones: the kills are
    // drawn from that span.
    Steady::duration span{};
    for (int whole = 0; whole < 3; ++whole, ++night) {
      const Steady::time_point start = Steady::now();
      ASSERT_EQ(testing::RunProgram(scene.Night(night)).status, 0);
      span += (Steady::now() - start) / 3;
    }
    std::uniform_int_distribution<std::int64_t> delay_us(
        0, std::chrono::duration_cast<std::chrono::microseconds>(span).count());
    for (int kill = 1; kill <= 150; ++kill, ++night) {
      testing::Launch launch = scene.Night(night);
      // Every tenth night dies just before its log's rename, right after
      // the count file's.
      const bool inject = strace && kill % 10 == 0;
      if (inject) {
        // The log holds a record to set aside.
        const Steady::time_point waited = Steady::now();
        std::error_code missing;
        while (
            (std::filesystem::file_size(scene.board + "/callers.log", missing) < 80 || missing) &&
            Steady::now() - waited < std::chrono::seconds(5)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        launch = Traced(launch, {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                 "inject=renameat2:signal=SIGKILL:when=1", "--"});
      }
      launch.stderr_path = scene.top.Path("night.err");
      pid_t pid = testing::StartTallo(launch);
      if (!inject) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(pid, SIGKILL);
      }
      int status = testing::ExitOf(testing::WaitForTallo(pid));
      ASSERT_TRUE(status == 0 || status == 1000 + SIGKILL)
          << status << ": " << testing::ReadFileBytes(launch.stderr_path);
      completed += status == 0;
      kills += status != 0;
      injected += inject && status == 1000 + SIGKILL;
    }
    scene.LastNightCountsEveryRecordOnce(board, night++, true, kind.name);
  }
  std::printf("300 nights: %d killed (%d just before the log's rename), %d ended first\n", kills,
              injected, completed);
  EXPECT_GT(kills, 100);
  if (strace) {
    EXPECT_EQ(injected, 30);
  }
}

// Short of file descriptors, from 4 (one beside the standard three) to 20:
// each night is refused before it counts anything (and changes nothing),
// saying that ulimit -n may be set low, or runs whole; the dry run before it
// ends as it does, with the same words. A program built with
// the sanitizers starts at 8: below that their runtime cannot open the
// files it reads to report, and ends the program first.
TEST(RunSetAsideNightsEdges, ANightShortOfDescriptorsIsRefusedBeforeCountingOrRunsWhole) {
  if (std::string why = Skipped(); !why.empty()) GTEST_SKIP() << why;
  if (TALLO_EMULATED) {
    GTEST_SKIP() << "under an emulator the limit is shared with the emulator and the script "
                    "that starts it, not the program's alone";
  }
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  constexpr bool kSanitized = true;
#else
  constexpr bool kSanitized = false;
#endif
#else
  constexpr bool kSanitized = false;
#endif
  constexpr int kLowest = kSanitized ? 8 : 4;
  int refused = 0, whole = 0;
  for (int limit = kLowest; limit <= 20; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    Scene scene;
    scene.Write("callers.log", BoardRecord(0));
    ASSERT_EQ(testing::RunProgram(scene.Night(0, false)).status, 0);
    scene.Append("callers.log", BoardRecord(1));
    scene.Append("callers.log-20270101", BoardRecord(2));
    const testing::FileTree before = testing::ReadTree(scene.board);
    testing::Launch night = scene.Night(1, false);
    night.limits = {{RLIMIT_NOFILE, static_cast<std::uint64_t>(limit)}};
    testing::Launch dry_run = night;
    dry_run.args.insert(dry_run.args.begin(), "-n");
    const testing::Finished dry = testing::RunProgram(dry_run);
    EXPECT_EQ(testing::ReadTree(scene.board), before);
    testing::Finished run = testing::RunProgram(night);
    // The sanitizers' type check opens a pipe of its own to look at memory:
    // where the run has just used the last descriptor, it can do neither
    // and ends the program. Such a limit says nothing of the run's own.
    const char kRuntimeShort[] = "<memory cannot be printed>";
    if (kSanitized && (dry.errors.find(kRuntimeShort) != std::string::npos ||
                       run.errors.find(kRuntimeShort) != std::string::npos)) {
      std::printf("ulimit -n %d left out: the sanitizers' runtime had no descriptor left\n", limit);
      EXPECT_EQ(testing::ReadTree(scene.board), before);
      continue;
    }
    EXPECT_EQ(dry.status, run.status) << dry.errors;
    if (run.status != 0) {
      EXPECT_EQ(dry.errors, run.errors);
    }
    if (run.status == 0) {
      ++whole;
      const testing::Tally tally = scene.Tally();
      EXPECT_EQ(tally.downloads, 3);
      EXPECT_EQ(tally.twice, 0);
      EXPECT_EQ(tally.never, 0);
    } else {
      ++refused;
      EXPECT_EQ(run.status, 67) << run.errors;
      EXPECT_NE(run.errors.find("(is ulimit -n set low?)"), std::string::npos) << run.errors;
      EXPECT_EQ(testing::ReadTree(scene.board), before);
    }
  }
  std::printf("ulimit -n %d to 20: %d nights refused before counting, %d whole\n", kLowest, refused,
              whole);
  EXPECT_GT(whole, 0);
}

}  // namespace
}  // namespace tallo

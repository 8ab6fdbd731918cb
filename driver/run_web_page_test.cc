// The board's web page in whole runs: its rows are the bulletin's on the
// sample board and on random boards, it is written as the bulletin is and
// refused where a bulletin would be, a run that fails, is killed or is
// stopped by the break key leaves the old page, and a dry run shows the
// page the next run writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bulletin/web_page.h"
#include "driver/run.h"
#include "screens/break_key.h"
#include "store/count_file_format.h"
#include "testing/board.h"
#include "testing/captured_run.h"
#include "testing/fault_file_system.h"
#include "testing/file_tree.h"
#include "testing/ranking_rows.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::DownloadRecord;
using testing::Finished;
using testing::TempBoard;

constexpr char kNight[] = "1991-04-15";

// tallo in the board with `args`, on the night kNight where the faked clock
// can be had (a dry run and the run after it then see one date).
testing::Launch In(const TempBoard& board, std::vector<std::string> args) {
  testing::Launch launch;
  launch.dir = board.dir();
  launch.args = std::move(args);
  if (testing::FakedDateMissing().empty()) launch.faked_date = kNight;
  return launch;
}

Finished RunIn(const TempBoard& board, std::vector<std::string> args) {
  return testing::RunProgram(In(board, std::move(args)));
}

// A board whose count file holds `files` files of random names, every byte
// from 0x01 to 0xFF among them and the characters of markup, of up to 12
// bytes, with counts up to 32767 and ties, and a log of a few downloads.
void WriteRandomBoard(const TempBoard& board, std::mt19937_64& random, int files) {
  std::string counts = CountRecordBytes(kHeaderCount, kHeaderName, "03-01-1989");
  const std::string markup[] = {"<script>", "\"onload=", "&amp;", "<", ">", "'", "</td>"};
  int next_byte = 1;
  for (int i = 0; i < files; ++i) {
    std::string name = i % 5 == 0 ? markup[i / 5 % std::size(markup)] : "";
    const std::string tag = std::to_string(i);  // no two alike
    const std::size_t length = random() % 2 == 0 ? 12 : 4 + random() % 9;
    while (name.size() + tag.size() < length) {
      // Each byte in turn, so that every one is seen.
      name += static_cast<char>(next_byte);
      next_byte = next_byte == 0xFF ? 1 : next_byte + 1;
    }
    name += tag;
    const int count = i % 7 == 0 ? 32767 : static_cast<int>(random() % 4) + 1;  // ties
    counts += CountRecordBytes(
        count, name,
        "0" + std::to_string(1 + random() % 9) + "-1" + std::to_string(random() % 10) + "-1990");
  }
  board.Write("tallo.dat", counts);
  board.Write("callers.log", DownloadRecord("NEWFILE.ZIP") + DownloadRecord("NEWFILE.ZIP"));
}

// The page's rows and period are the bulletin's: each name and date its
// bytes as the page writes text, the counts alike, fillers empty.
void ExpectPageShowsTheBulletin(const std::string& page, const std::string& bulletin) {
  const testing::BulletinRanking shown = testing::BulletinRows(bulletin);
  const std::vector<testing::RankingRow> rows = testing::PageRows(page);
  ASSERT_EQ(shown.rows.size(), 30u);
  ASSERT_EQ(rows.size(), 30u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("rank " + std::to_string(i + 1));
    const testing::RankingRow& want = shown.rows[i];
    EXPECT_EQ(rows[i].rank, want.rank);
    if (want.name == "." && want.date == ".") {
      EXPECT_EQ(rows[i].name + rows[i].count + rows[i].date, "");
      continue;
    }
    EXPECT_EQ(rows[i].name, PageText(want.name));
    EXPECT_EQ(rows[i].count, want.count);
    EXPECT_EQ(rows[i].date, PageText(want.date));
  }
  EXPECT_NE(page.find("<p>From: " + PageText(shown.from) + " To: " + PageText(shown.to) + "</p>"),
            std::string::npos);
}

TEST(RunWebPage, ThePagesRowsAreTheBulletinsOnTheSampleAndRandomBoards) {
  {
    SCOPED_TRACE("the sample board");
    TempBoard board;
    board.Write("callers.log", testing::ReadFileBytes(std::string(TALLO_SOURCE_DIR) +
                                                      "/examples/board/callers.log"));
    Finished run = RunIn(board, {"--html=page.html"});
    ASSERT_EQ(run.status, 0) << run.errors;
    ExpectPageShowsTheBulletin(board.Read("page.html"), board.Read("Tallo.txt"));
  }
  std::mt19937_64 random(37);
  for (int files : {0, 1, 29, 30, 31, 90}) {
    SCOPED_TRACE(std::to_string(files) + " files");
    TempBoard board;
    WriteRandomBoard(board, random, files);
    Finished run = RunIn(board, {"--html=page.html"});
    ASSERT_EQ(run.status, 0) << run.errors;
    ExpectPageShowsTheBulletin(board.Read("page.html"), board.Read("Tallo.txt"));
  }
}

// A page where a bulletin would be refused is refused before anything is
// counted: the board is left as it was, and no page is made.
TEST(RunWebPage, APageWhereABulletinWouldBeRefusedIsRefusedBeforeCounting) {
  struct Case {
    const char* what;
    std::string page;
    std::string words;
  };
  const Case cases[] = {
      {"the count file", "--html=TALLO.DAT", "the name of the board's tallo.dat"},
      {"the caller log", "--html=callers.log", "the name of the board's callers.log"},
      {"a link to the log", "--html=log-link.html", "callers.log; give the web page a name"},
      {"the bulletin", "--html=tallo.txt", "the web page would overwrite the bulletin"},
      {"a directory", "--html=sub", "Is a directory"},
      {"a new file's name", "--html=.tallo-new-0123456789ab.html", "a name tallo keeps"},
  };
  // A dry run refuses it alike, with the same words.
  for (const bool dry : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (dry ? ", a dry run" : ""));
      TempBoard board;
      board.Write("callers.log", DownloadRecord("GAME.ZIP"));
      board.Write("tallo.dat", "");
      ASSERT_EQ(::symlink("callers.log", board.Path("log-link.html").c_str()), 0);
      ASSERT_EQ(::mkdir(board.Path("sub").c_str(), 0755), 0);
      const testing::FileTree before = testing::ReadTree(board.dir());
      Finished run = dry ? RunIn(board, {"-n", c.page}) : RunIn(board, {c.page});
      EXPECT_NE(run.status, 0);
      EXPECT_NE(run.errors.find(c.words), std::string::npos) << run.errors;
      EXPECT_EQ(testing::WithoutNewLockFile(testing::ReadTree(board.dir()), before), before);
    }
  }
}

// Without the option nothing changes; with it the bulletin and the counts
// are the same bytes, and the page has the bulletin's rights.
TEST(RunWebPage, ThePageChangesNothingElseAndHasTheBulletinsRights) {
  TempBoard with, without;
  for (const TempBoard* board : {&with, &without}) {
    board->Write("callers.log", DownloadRecord("GAME.ZIP") + DownloadRecord("ARC.ZIP"));
    board->Write("tallo.dat", "");
  }
  ASSERT_EQ(RunIn(without, {}).status, 0);
  ASSERT_EQ(RunIn(with, {"--html=page.html"}).status, 0);
  testing::FileTree pages = testing::ReadTree(with.dir());
  testing::FileTree plain = testing::ReadTree(without.dir());
  ASSERT_TRUE(pages.count("page.html"));
  EXPECT_EQ(pages["page.html"].mode, pages["Tallo.txt"].mode);
  pages.erase("page.html");
  for (auto* tree : {&pages, &plain}) {
    for (auto& [path, entry] : *tree) entry.modified_ns = 0, entry.inode = 0;
  }
  EXPECT_EQ(pages, plain);
}

// A dry run's page, shown on its output, is the next run's byte for byte,
// on a night with dated logs whose downloads the chart shows.
TEST(RunWebPage, ADryRunsPageIsTheNextRunsByteForByte) {
  TempBoard board;
  board.Write("callers.log", DownloadRecord("GAME.ZIP") + DownloadRecord("ARC.ZIP"));
  board.Write("callers.log-19910412", DownloadRecord("OLD.ZIP"));
  board.Write("callers.log-19910413",
              DownloadRecord("OLD.ZIP") + DownloadRecord("OLD.ZIP") + DownloadRecord("NEW.ZIP"));
  board.Write("tallo.dat", "");
  Finished dry = RunIn(board, {"-n", "--set-aside", "--html=-"});
  ASSERT_EQ(dry.status, 0) << dry.errors;
  ASSERT_FALSE(board.Exists("page.html"));
  Finished night = RunIn(board, {"-v", "--set-aside", "--html=page.html"});
  ASSERT_EQ(night.status, 0) << night.errors;
  EXPECT_EQ(dry.output, board.Read("page.html"));
  EXPECT_NE(night.output.find(", bulletin written to Tallo.txt, web page written to page.html\n"),
            std::string::npos)
      << night.output;
  // The two nights before and tonight's, each with its downloads.
  const std::string page = board.Read("page.html");
  EXPECT_NE(page.find("the last 3 nights"), std::string::npos);
  for (const char* night_text : {">04-12-1991</text>", ">04-13-1991</text>"}) {
    EXPECT_NE(page.find(night_text), std::string::npos) << night_text;
  }
  EXPECT_NE(page.find("\">3</text>"), std::string::npos);
}

// The page's stage of the run's end, failed at each of its calls, and the
// stages on either side of it: the old page stands until its own rename,
// and the words say what is new.
TEST(RunWebPage, EachCallOfThePagesStageFailsWithItsPlaceAndWords) {
  const std::string bulletin_new = " (the bulletin is new, the counts are as they were)";
  const struct {
    const char* stage;
    testing::Call call;
    int nth;
    int location;
    std::string words;
    bool bulletin_new, page_new;
  } cases[] = {
      {"bulletin renamed", testing::Call::kRename, 1, 1125, "", false, false},
      {"page synced", testing::Call::kSync, 3, 1706, bulletin_new, true, false},
      {"page renamed", testing::Call::kRename, 2, 1706, bulletin_new, true, false},
      {"page's directory synced", testing::Call::kSyncDirectory, 2, 1706,
       " (the bulletin and the web page are new, the counts are as they were)", true, true},
      {"count file renamed", testing::Call::kRename, 3, 1126,
       " (the bulletin and the web page are new, the counts are as they were)", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    TempBoard board;
    board.Write("callers.log", DownloadRecord("GAME.ZIP"));
    board.Write("tallo.dat", "");
    board.Write("page.html", "the old page");
    board.Write("Tallo.txt", "the old bulletin");
    testing::FaultFileSystem fs(PosixFileSystem());
    fs.FailAt(c.call, c.nth, EIO);
    testing::FixedClock clock("04-15-1991");
    RunState state(fs, clock);
    state.board_dir = board.dir();
    state.page.name = "page.html";
    testing::CapturedRun run = testing::RunCaptured(state);
    EXPECT_EQ(run.status, 57);
    EXPECT_NE(run.errors.find("Error 57  at pgm-ctr: " + std::to_string(c.location) + " \n"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("Input/output error" + c.words + "\n"), std::string::npos)
        << run.errors;
    EXPECT_EQ(board.Read("Tallo.txt") != "the old bulletin", c.bulletin_new);
    EXPECT_EQ(board.Read("page.html") != "the old page", c.page_new);
    EXPECT_EQ(board.Read("tallo.dat"), "");
    EXPECT_EQ(testing::NewFilesIn(board.dir()), std::vector<std::string>{});
  }
}

// A clock that presses the break key whenever the run asks for the date.
class BreakingClock final : public Clock {
 public:
  std::string TodayText() override {
    OnBreakKey(SIGINT);
    return "04-15-1991";
  }
};

TEST(RunWebPage, TheBreakKeyLeavesTheOldPage) {
  TempBoard board;
  board.Write("callers.log", DownloadRecord("GAME.ZIP"));
  board.Write("tallo.dat", "");
  board.Write("page.html", "the old page");
  BreakingClock clock;
  RunState state(PosixFileSystem(), clock);
  state.board_dir = board.dir();
  state.page.name = "page.html";
  EXPECT_EQ(RunTallo(state), kStopExitStatus);
  TakePendingStop();
  EXPECT_EQ(board.Read("page.html"), "the old page");
  EXPECT_EQ(testing::NewFilesIn(board.dir()), std::vector<std::string>{});
}

// Killed at random moments of runs over a large log, the page is the old
// one or the one the dry run before showed, and the new one once the counts
// are new.
TEST(RunWebPage, AKilledRunLeavesTheOldPageOrTheNewOne) {
  std::string log;
  for (int i = 0; i < 300'000; ++i) log += DownloadRecord("f" + std::to_string(i % 4000) + ".zip");
  TempBoard board;
  board.Write("callers.log", log);
  board.Write("tallo.dat", "");
  board.Write("page.html", "the first page");
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(testing::ExitOf(testing::WaitForTallo(testing::StartTallo(In(board, {"-n"})))), 0);
  auto span = (Clock::now() - start) * 2;
  std::mt19937_64 random(5);
  int kills = 0;
  for (int attempt = 0; attempt < 12; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const std::string old_page = board.Read("page.html");
    const std::string old_counts = board.Read("tallo.dat");
    Finished dry = RunIn(board, {"-n", "--html=-"});
    ASSERT_EQ(dry.status, 0) << dry.errors;
    pid_t pid = testing::StartTallo(In(board, {"--html=page.html"}));
    std::this_thread::sleep_for(
        Clock::duration(std::uniform_int_distribution<Clock::rep>(0, span.count())(random)));
    ::kill(pid, SIGKILL);
    const int status = testing::WaitForTallo(pid);
    kills += WIFSIGNALED(status);
    const std::string page = board.Read("page.html");
    EXPECT_TRUE(page == old_page || page == dry.output) << "neither the old page nor the new";
    if (board.Read("tallo.dat") != old_counts) {
      EXPECT_EQ(page, dry.output) << "new counts beside an old page";
    }
  }
  EXPECT_GT(kills, 0);
}

// The program `name` where PATH finds it, or "" where it does not.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

// Runs `argv` with standard output into `out` and standard error into
// `errors`, HOME and the caches in `home`; its exit status, or -1.
int RunTool(const std::vector<std::string>& argv, const std::string& out, const std::string& errors,
            const std::string& home) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err_fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out_fd < 0 || err_fd < 0) ::_exit(126);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pages of boards with every hostile name, with and without the chart.
std::vector<std::string> HostilePages(const TempBoard& board) {
  std::mt19937_64 random(370);
  std::vector<std::string> pages;
  for (int files : {0, 12, 31, 90}) {
    WriteRandomBoard(board, random, files);
    if (files == 31) {
      board.Write("callers.log-19910401", DownloadRecord("A.ZIP") + DownloadRecord("B.ZIP"));
      board.Write("callers.log-19910402", DownloadRecord("A.ZIP"));
    }
    Finished run = RunIn(board, {"-n", "--set-aside", "--html=-"});
    EXPECT_EQ(run.status, 0) << run.errors;
    pages.push_back(run.output);
  }
  return pages;
}

// A validator of Debian's, tidy, holds each page to HTML5: no error and no
// warning (empty elements, which HTML5 allows, it is told to keep).
TEST(RunWebPage, ThePagesOfHostileBoardsAreValidHtml) {
  const std::string tidy = OnPath("tidy");
  if (tidy.empty()) GTEST_SKIP() << "tidy is not installed: the pages are not validated";
  TempBoard board, scratch;
  int n = 0;
  for (const std::string& page : HostilePages(board)) {
    SCOPED_TRACE("page " + std::to_string(n));
    const std::string path = scratch.Path("page" + std::to_string(n++) + ".html");
    testing::WriteFileBytes(path, page);
    const int status = RunTool({tidy, "-q", "-e", "--drop-empty-elements", "no", path},
                               scratch.Path("tidy.out"), scratch.Path("tidy.err"), scratch.dir());
    EXPECT_EQ(status, 0) << testing::ReadFileBytes(scratch.Path("tidy.err"));
  }
}

// Text as the browser reads it: the page's character references undone.
std::string Unescaped(std::string text) {
  const std::pair<const char*, const char*> references[] = {{"&lt;", "<"},          {"&gt;", ">"},
                                                            {"&quot;", "\""},       {"&#39;", "'"},
                                                            {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"}};
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    bool replaced = false;
    for (const auto& [reference, character] : references) {
      if (text.compare(at, std::strlen(reference), reference) == 0) {
        out += character;
        at += std::strlen(reference);
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[at++];
  }
  return out;
}

// A real browser, headless Chromium, opens the page from disk: its DOM
// holds the 30 rows with the names as text, no script and nothing that
// loads; the network log shows no request of the page's (a page that loads
// an image shows one, so the check can fail); and screenshots of a
// desktop's and a phone's window are left in the build directory.
TEST(RunWebPage, AHeadlessBrowserShowsTheThirtyRowsAndThePageRequestsNothing) {
  const std::string chromium = OnPath("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed: the page is not opened";
  TempBoard board, scratch;
  const std::string page = HostilePages(board)[2];
  testing::WriteFileBytes(scratch.Path("page.html"), page);
  testing::WriteFileBytes(scratch.Path("control.html"),
                          "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>"
                          "c</title></head><body><img src=\"http://example.invalid/a.png\" "
                          "alt=\"\"></body></html>");
  // Whatever asks for the network is answered here: no name resolves and
  // the proxy is a closed port of this machine's own.
  auto browser = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {chromium,
                                     "--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-extensions",
                                     "--disable-breakpad",
                                     "--proxy-server=127.0.0.1:9",
                                     "--host-resolver-rules=MAP * ~NOTFOUND",
                                     "--user-data-dir=" + scratch.Path("profile")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv, scratch.Path("browser.out"), scratch.Path("browser.err"), scratch.dir());
  };
  const std::string url = "file://" + scratch.Path("page.html");
  ASSERT_EQ(browser({"--log-net-log=" + scratch.Path("page.netlog"), "--dump-dom", url}), 0)
      << testing::ReadFileBytes(scratch.Path("browser.err"));
  const std::string dom = testing::ReadFileBytes(scratch.Path("browser.out"));
  const std::vector<testing::RankingRow> shown = testing::PageRows(dom);
  const std::vector<testing::RankingRow> written = testing::PageRows(page);
  ASSERT_EQ(shown.size(), 30u) << dom;
  ASSERT_EQ(written.size(), 30u);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(Unescaped(shown[i].name), Unescaped(written[i].name)) << "rank " << i + 1;
    EXPECT_EQ(shown[i].count, written[i].count);
  }
  EXPECT_EQ(dom.find("<script"), std::string::npos);
  EXPECT_FALSE(std::regex_search(dom, std::regex(" (src|href|srcset|action|data)=")));
  EXPECT_NE(dom.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""),
            std::string::npos);
  EXPECT_NE(dom.find("<svg"), std::string::npos) << "the chart";

  // The browser's own requests have no origin; one of a page from disk
  // has the opaque origin "null".
  auto initiators = [&](const std::string& netlog) {
    const std::string log = testing::ReadFileBytes(netlog);
    std::set<std::string> found;
    const std::regex initiator("\"initiator\":\"([^\"]*)\"");
    for (std::sregex_iterator it(log.begin(), log.end(), initiator), end; it != end; ++it) {
      if ((*it)[1] != "not an origin") found.insert((*it)[1]);
    }
    return found;
  };
  EXPECT_EQ(initiators(scratch.Path("page.netlog")), std::set<std::string>{});
  ASSERT_EQ(browser({"--log-net-log=" + scratch.Path("control.netlog"), "--dump-dom",
                     "file://" + scratch.Path("control.html")}),
            0);
  EXPECT_EQ(initiators(scratch.Path("control.netlog")), std::set<std::string>{"null"});

  // The screenshots, PNGs of the window's size, for a person to look at.
  for (const auto& [width, height] : {std::pair{1280, 800}, {375, 700}, {375, 2400}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string shot = std::string(TALLO_BUILD_DIR) + "/web-page-" + size + ".png";
    std::filesystem::remove(shot);
    ASSERT_EQ(browser({"--window-size=" + std::to_string(width) + "," + std::to_string(height),
                       "--screenshot=" + shot, url}),
              0);
    const std::string png = testing::ReadFileBytes(shot);
    ASSERT_GT(png.size(), 24u) << size;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto big_endian = [&](std::size_t at) {
      return (static_cast<unsigned char>(png[at]) << 24) |
             (static_cast<unsigned char>(png[at + 1]) << 16) |
             (static_cast<unsigned char>(png[at + 2]) << 8) |
             static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(big_endian(16), static_cast<unsigned>(width)) << size;
    EXPECT_EQ(big_endian(20), static_cast<unsigned>(height)) << size;
  }
}

// Chromium's DevTools over a pipe (--remote-debugging-pipe): it reads
// messages on descriptor 3 and writes on 4, each JSON text ended by a NUL.
// The page is measured from outside it: the page itself runs no script.
class DevToolsPipe {
 public:
  // Starts `argv`, HOME and the caches in `home`.
  DevToolsPipe(std::vector<std::string> argv, const std::string& home) {
    int to_browser[2], from_browser[2];
    if (::pipe2(to_browser, O_CLOEXEC) != 0 || ::pipe2(from_browser, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Out of the way of 3 and 4 first, which either pipe may hold.
      int in = ::fcntl(to_browser[0], F_DUPFD, 10);
      int out = ::fcntl(from_browser[1], F_DUPFD, 10);
      int null_fd = ::open("/dev/null", O_RDWR);
      if (in < 0 || out < 0 || null_fd < 0) ::_exit(126);
      ::dup2(in, 3);
      ::dup2(out, 4);
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
      ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
      std::vector<char*> args;
      for (std::string& arg : argv) args.push_back(arg.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(to_browser[0]);
    ::close(from_browser[1]);
    to_ = to_browser[1];
    from_ = from_browser[0];
  }

  ~DevToolsPipe() {
    if (pid_ > 0) {
      Call(R"({"id":999,"method":"Browser.close"})", 999);
      ::close(to_);
      ::close(from_);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  // Sends `message` and gives the reply of id `id`, the events between
  // passed over; "" when none comes within 30 seconds.
  std::string Call(const std::string& message, int id) {
    if (pid_ <= 0) return "";
    const std::string framed = message + std::string(1, '\0');
    if (::write(to_, framed.data(), framed.size()) != static_cast<ssize_t>(framed.size())) {
      return "";
    }
    const std::string reply_start = "{\"id\":" + std::to_string(id) + ",";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      for (std::size_t end; (end = received_.find('\0')) != std::string::npos;) {
        std::string reply = received_.substr(0, end);
        received_.erase(0, end + 1);
        if (reply.starts_with(reply_start)) return reply;
      }
      pollfd ready{from_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) return "";
      char buffer[65536];
      ssize_t n = ::read(from_, buffer, sizeof buffer);
      if (n <= 0) return "";
      received_.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string received_;
};

std::string Captured(const std::string& text, const std::string& pattern) {
  std::smatch match;
  return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : "";
}

// What the page `url` measures on a phone of 375 by 700 pixels once it is
// loaded: its width as the browser's own page width says, and how far down
// its chart and its table begin (-1 for one it lacks); none where the
// browser cannot tell. The page is measured from outside: it runs no script.
// The browser keeps its files in `profile`.
struct PhoneMeasure {
  int width = 0;
  int chart_top = 0;
  int table_top = 0;
};
std::optional<PhoneMeasure> MeasureOnAPhone(const std::string& chromium, const std::string& url,
                                            const std::string& profile) {
  DevToolsPipe devtools(
      {chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
       "--disable-background-networking", "--disable-component-update", "--disable-sync",
       "--disable-extensions", "--disable-breakpad", "--proxy-server=127.0.0.1:9",
       "--host-resolver-rules=MAP * ~NOTFOUND", "--remote-debugging-pipe",
       "--user-data-dir=" + profile + "/data", "about:blank"},
      profile);
  const std::string target = Captured(
      devtools.Call(R"({"id":1,"method":"Target.createTarget","params":{"url":"about:blank"}})", 1),
      "\"targetId\":\"([^\"]+)\"");
  const std::string session =
      Captured(devtools.Call(R"({"id":2,"method":"Target.attachToTarget","params":{"targetId":")" +
                                 target + R"(","flatten":true}})",
                             2),
               "\"sessionId\":\"([^\"]+)\"");
  if (target.empty() || session.empty()) return std::nullopt;
  const std::string in_session = R"({"sessionId":")" + session + R"(",)";
  // A phone's screen: its viewport follows the page's viewport meta.
  devtools.Call(in_session +
                    R"("id":3,"method":"Emulation.setDeviceMetricsOverride","params":{"width":375,)"
                    R"("height":700,"deviceScaleFactor":1,"mobile":true}})",
                3);
  devtools.Call(in_session + R"("id":4,"method":"Page.navigate","params":{"url":")" + url + "\"}}",
                4);
  for (int id = 5; id < 100; ++id) {
    const std::string reply = devtools.Call(
        in_session + "\"id\":" + std::to_string(id) +
            R"(,"method":"Runtime.evaluate","params":{"expression":)"
            R"("(function(){function top(s){var e=document.querySelector(s);)"
            R"(return e?Math.round(e.getBoundingClientRect().top):-1}return document.readyState)"
            R"js(+' '+document.documentElement.scrollWidth+' '+top('figure')+' '+top('table')})()",)js"
            R"("returnByValue":true}})",
        id);
    std::smatch match;
    if (std::regex_search(reply, match,
                          std::regex("\"value\":\"complete ([0-9]+) (-?[0-9]+) (-?[0-9]+)\""))) {
      return PhoneMeasure{std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3])};
    }
    if (reply.empty()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

// On a phone's width the page reflows: nothing is wider than the screen,
// so there is nothing to scroll across, and its first screen shows the
// chart with the table's start below it. A page that lays out wider shows
// that the measure can fail.
TEST(RunWebPage, OnAPhonesWidthThePageNeedsNoScrollingAcrossAndShowsBoth) {
  const std::string chromium = OnPath("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed: the page is not opened";
  TempBoard board, scratch;
  const std::vector<std::string> pages = HostilePages(board);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i));
    const std::string path = scratch.Path("page" + std::to_string(i) + ".html");
    testing::WriteFileBytes(path, pages[i]);
    const std::optional<PhoneMeasure> measured =
        MeasureOnAPhone(chromium, "file://" + path, scratch.Path("profile"));
    ASSERT_TRUE(measured) << "the browser did not measure the page";
    EXPECT_GT(measured->width, 0);
    EXPECT_LE(measured->width, 375);
    // The first screen shows the chart (where the board has dated logs) and
    // the table's start below it.
    if (pages[i].find("<figure>") != std::string::npos) {
      EXPECT_GE(measured->chart_top, 0);
      EXPECT_LT(measured->chart_top, measured->table_top);
      EXPECT_LT(measured->table_top, 700 - 60) << "the table's caption and first rows";
    }
  }
  std::string wide = pages[2];
  wide.replace(wide.find("<style>"), 7, "<style>main{min-width:30rem}");
  testing::WriteFileBytes(scratch.Path("wide.html"), wide);
  const std::optional<PhoneMeasure> wider =
      MeasureOnAPhone(chromium, "file://" + scratch.Path("wide.html"), scratch.Path("profile"));
  ASSERT_TRUE(wider);
  EXPECT_GT(wider->width, 375);
}

}  // namespace
}  // namespace tallo

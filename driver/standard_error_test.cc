// Standard error: no byte of a name from outside acts on a terminal or
// makes a line of its own, and when JOURNAL_STREAM names the very stream,
// each line carries its priority, <3> for the error report and the usage
// error, <4> for a warning; any other stream gets the lines as they are.
#include "driver/standard_error.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "base/control_bytes.h"
#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::Launch;
using testing::TempBoard;

// Runs tallo with standard error a file, JOURNAL_STREAM naming that file
// (`names_stderr`) or another one; what it wrote there.
std::string ErrorsWithJournalStream(const TempBoard& board, std::vector<std::string> args,
                                    bool names_stderr) {
  TempBoard capture;
  const std::string errors = capture.Path("stderr");
  testing::WriteFileBytes(errors, "");
  const std::string other = capture.Path("other");
  testing::WriteFileBytes(other, "");
  struct stat st;
  EXPECT_EQ(::stat((names_stderr ? errors : other).c_str(), &st), 0);
  Launch launch;
  launch.dir = board.dir();
  launch.args = std::move(args);
  launch.environment = {"PATH=/usr/bin:/bin", "JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" +
                                                  std::to_string(st.st_ino)};
  launch.stdout_path = capture.Path("stdout");
  launch.stderr_path = errors;
  testing::WaitForTallo(testing::StartTallo(launch));
  return capture.Read("stderr");
}

TEST(StandardError, LinesCarryTheirPriorityOnlyWhenItIsTheJournal) {
  const std::string created =
      "tallo: callers.log: not found, created empty; is this the board's directory?\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string journal;  // what the journal reads; without the marks elsewhere
  } cases[] = {
      {"a warning", {}, "<4>" + created},
      {"a failure",
       {"callers.log"},
       "<3>Error 64  at pgm-ctr: 1171 \n"
       "<3>tallo: callers.log: the name of the board's callers.log; give the bulletin a name "
       "of its own\n"},
      {"a usage error",
       {"--bogus"},
       "<3>tallo: unrecognized option '--bogus'\n<3>Try 'tallo --help'.\n"},
      {"a usage error whose option holds line ends",
       {"--bo\ngus\r\n<6>x"},
       "<3>tallo: unrecognized option '--bo?gus??"
       "<6>x'\n<3>Try 'tallo --help'.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool journal : {true, false}) {
      TempBoard board;
      std::string expected = c.journal;
      if (!journal) {
        for (std::size_t at; (at = expected.find("<3>")) != std::string::npos ||
                             (at = expected.find("<4>")) != std::string::npos;) {
          expected.erase(at, 3);
        }
      }
      EXPECT_EQ(ErrorsWithJournalStream(board, c.args, journal), expected) << journal;
    }
  }
}

TEST(ShownInMessage, ShowsEveryControlAsAQuestionMarkAndOtherBytesAsCodePage437) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"BLT3.TXT", "BLT3.TXT"},
      {std::string("a\0b", 3), "a?b"},
      {"\a\b\t\n\v\f\r\x1b[2J\x1f\x7f", "????????[2J??"},
      {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80"},
      // C1 in UTF-8, its first and last (U+0080, U+009F); the no-break
      // space after it is a character.
      {"\xc2\x9b"
       "2J \xc2\x85 \xc2\x80 \xc2\x9f \xc2\xa0",
       "?2J ? ? ? \xc2\xa0"},
      // Forms no UTF-8 writer makes: overlong (of controls and of letters),
      // a surrogate, past U+10FFFF.
      {"\xc0\x8a \xe0\x82\x9b \xc1\x81 \xed\xa0\x80 \xf4\x90\x80\x80", "? ? ? ? ?"},
      // Bytes that begin no sequence, a DOS name's: their code page 437
      // characters (0x9B the cent sign, 0xE9 theta, 0xA0 a with acute, 0xFF
      // the no-break space, 0xFE a square), never the raw byte.
      {"\x9b"
       "2J \x85 \x80",
       "\xc2\xa2"
       "2J \xc3\xa0 \xc3\x87"},
      {"\xe9t\xe9 \xa0 \xff\xfe", "\xce\x98t\xce\x98 \xc3\xa1 \xc2\xa0\xe2\x96\xa0"},
      {"end \xc3", "end \xe2\x94\x9c"},  // a sequence cut short: its lead alone
      {"\xf8\x88\x80\x80\x80", "\xc2\xb0\xc3\xaa\xc3\x87\xc3\x87\xc3\x87"},  // no UTF-8 lead
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownInMessage(c.text), c.shown) << c.text;
  }
}

// Whether `text` is UTF-8 as the C library's converter reads it, strictly.
bool IsUtf8(const std::string& text) {
  iconv_t converter = ::iconv_open("UTF-32LE", "UTF-8");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
  std::string in = text;
  std::string out(4 * text.size() + 4, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  std::size_t in_left = in.size(), out_left = out.size();
  const bool whole =
      ::iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<size_t>(-1);
  ::iconv_close(converter);
  return whole && in_left == 0;
}

// Every string of one and two bytes, and of three from a spread of leads,
// is shown as UTF-8 with no control in it but none: no byte reaches a
// terminal or a mail raw.
TEST(ShownInMessage, AnyBytesAreShownAsUtf8WithoutAControl) {
  std::vector<std::string> texts;
  for (int first = 0; first < 256; ++first) {
    texts.push_back(std::string(1, static_cast<char>(first)));
    for (int second = 0; second < 256; ++second) {
      texts.push_back({static_cast<char>(first), static_cast<char>(second)});
      for (int third : {0x00, 0x41, 0x80, 0x9B, 0xBF, 0xC3, 0xFF}) {
        if (first >= 0xE0) {
          texts.push_back(
              {static_cast<char>(first), static_cast<char>(second), static_cast<char>(third)});
        }
      }
    }
  }
  int shown_wrong = 0;
  for (const std::string& text : texts) {
    const std::string shown = ShownInMessage(text);
    const bool control = std::any_of(shown.begin(), shown.end(), [](char c) {
      return IsControlByte(static_cast<unsigned char>(c));
    });
    // A C1 control in UTF-8 is 0xC2 and a byte from 0x80 to 0x9F.
    bool c1 = false;
    for (std::size_t at = shown.find('\xc2'); at != std::string::npos && !c1;
         at = shown.find('\xc2', at + 1)) {
      c1 = at + 1 < shown.size() && static_cast<unsigned char>(shown[at + 1]) <= 0x9F;
    }
    if (!IsUtf8(shown) || control || c1) {
      if (++shown_wrong <= 5) ADD_FAILURE() << "shown wrongly: " << ::testing::PrintToString(text);
    }
  }
  EXPECT_EQ(shown_wrong, 0) << "of " << texts.size();
}

// A bulletin that is a link whose target holds ESC, BEL and line ends, in
// the runner's own board and, as root, in a board of another user's: the
// error report says where it failed with "?" for each of those bytes, and
// its lines are the report's own.
TEST(StandardError, ALinkTargetCannotDriveTheTerminal) {
  const std::string target = "dir\x1b[2J\x1b]0;owned\a\nfake: the night went well\r/BLT.TXT";
  const std::string shown = "/dir?[2J?]0;owned??fake: the night went well?: ";
  std::vector<bool> as_board_user = {false};
  if (::geteuid() == 0) as_board_user.push_back(true);
  for (bool other_user : as_board_user) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"BLT3.TXT"}, {"-n", "BLT3.TXT"}}) {
      SCOPED_TRACE(::testing::Message()
                   << (other_user ? "as root in a user's board, " : "") << args.front());
      TempBoard top;
      const std::string board = top.Path("board");
      ASSERT_EQ(::chmod(top.dir().c_str(), 0755), 0);
      ASSERT_EQ(::mkdir(board.c_str(), 0755), 0);
      ASSERT_EQ(::symlink(target.c_str(), (board + "/BLT3.TXT").c_str()), 0);
      testing::WriteFileBytes(board + "/callers.log", testing::DownloadRounds({"A.ZIP"}, 2));
      if (other_user) {
        const uid_t user = testing::UserIdsWithoutAccount(4242, 1).front();
        const gid_t group = testing::GroupIdsWithoutAccount(4343, 1).front();
        for (const char* name : {"", "/BLT3.TXT", "/callers.log"}) {
          ASSERT_EQ(::lchown((board + name).c_str(), user, group), 0) << name;
        }
      }
      Launch launch;
      launch.dir = board;
      launch.args = args;
      const testing::Finished run = testing::RunProgram(launch);
      EXPECT_EQ(run.status, 76) << run.errors;
      std::vector<std::string> lines;
      std::istringstream split(run.errors);
      for (std::string line; std::getline(split, line);) lines.push_back(line);
      ASSERT_EQ(lines.size(), 2u) << run.errors;
      EXPECT_TRUE(run.errors.ends_with('\n'));
      EXPECT_TRUE(lines[0].starts_with("Error 76  at pgm-ctr: ")) << lines[0];
      EXPECT_TRUE(lines[1].starts_with("tallo: ")) << lines[1];
      EXPECT_NE(lines[1].find(shown), std::string::npos) << lines[1];
      for (const std::string& line : lines) {
        for (char byte : line) {
          EXPECT_FALSE(IsControlByte(static_cast<unsigned char>(byte))) << line;
        }
      }
    }
  }
}

TEST(StandardError, AJournalStreamOfAnotherShapeIsNoJournal) {
  for (const char* stream : {"", "12", "12:", "x:y", "1:2:3"}) {
    SCOPED_TRACE(stream);
    ::setenv("JOURNAL_STREAM", stream, 1);
    EXPECT_FALSE(StandardErrorIsJournal());
  }
  struct stat st;
  ASSERT_EQ(::fstat(2, &st), 0);
  const std::string own = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  ::setenv("JOURNAL_STREAM", own.c_str(), 1);
  EXPECT_TRUE(StandardErrorIsJournal());
  ::setenv("JOURNAL_STREAM", (own + "x").c_str(), 1);
  EXPECT_FALSE(StandardErrorIsJournal());
  ::unsetenv("JOURNAL_STREAM");
  EXPECT_FALSE(StandardErrorIsJournal());
}

}  // namespace
}  // namespace tallo

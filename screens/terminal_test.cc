// The terminal back end: the bytes sent for the console's operations, the
// colours, the character set, the end of the program and a failing terminal.
#include "screens/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <string>

#include "base/cp437.h"
#include "base/failure.h"
#include "testing/console_rows.h"
#include "testing/failure_of.h"
#include "testing/pipe_terminal.h"

namespace tallo {
namespace {

using testing::PipeTerminal;
using testing::RowText;

// A short drawing: colours, clear, text with box characters, a new line, a
// move, the box colours, twice.
void DrawSample(Console& console) {
  // Colours go out ahead of the clear, so the erased screen takes the new background. The clear
  // asks for the same pair again, and AppendColours drops it because it matches sent_foreground
  // and sent_background.
  SetColours(console, kLightRed, kBlack);
  ClearConsole(console);
  WriteText(console, "A\xCD\xF8");
  NewLine(console);
  MoveCursor(console, 5, 10);
  SetColours(console, kBlack, kLightGrey);
  // The repeated call must add no bytes: the expected output holds the box colours only once.
  SetColours(console, kBlack, kLightGrey);
  WriteText(console, "hi");
}

TEST(Terminal, SendsEachOperationAsItHappens) {
  const struct {
    const char* no_color;
    std::string expected;
  } cases[] = {
      {nullptr,
       "\x1b[91;40m"
       "\x1b[2J\x1b[1;1H"
       "A\xE2\x95\x90\xC2\xB0"
       "\x1b[2;1H"
       "\x1b[5;10H"
       "\x1b[30;47m"
       "hi"
       "\x1b[0m\x1b[24;1H"},
      {"",
       "\x1b[91;40m\x1b[2J\x1b[1;1HA\xE2\x95\x90\xC2\xB0\x1b[2;1H\x1b[5;10H\x1b[30;47mhi"
       "\x1b[0m\x1b[24;1H"},
      // NO_COLOR: positions and text only.
      {"1", "\x1b[2J\x1b[1;1HA\xE2\x95\x90\xC2\xB0\x1b[2;1H\x1b[5;10Hhi\x1b[24;1H"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.no_color == nullptr ? "NO_COLOR unset" : c.no_color);
    PipeTerminal pipe(c.no_color);
    Console console;
    pipe.Attach(console);
    DrawSample(console);
    // The text ends in row 5, column 12, so the last row written is 5 and max(24, 5 + 1) puts the
    // closing position in row 24. With NO_COLOR the closing colour reset is left out as well.
    ASSERT_EQ(EndTerminal(pipe.terminal, console), 0);
    EXPECT_EQ(pipe.Take(), c.expected);
  }
}

TEST(Terminal, PaletteNumbersBecomeTheirSgrColours) {
  const struct {
    std::uint8_t foreground, background;
    const char* sgr;
  } cases[] = {
      {kRed, kBlack, "\x1b[31;40m"},
      {kGreen, kBlack, "\x1b[32;40m"},
      {kLightGrey, kBlack, "\x1b[37;40m"},
      {kLightGreen, kBlack, "\x1b[92;40m"},
      {kLightCyan, kBlack, "\x1b[96;40m"},
      {kLightRed, kBlack, "\x1b[91;40m"},
      {kLightMagenta, kBlack, "\x1b[95;40m"},
      {kYellow, kBlack, "\x1b[93;40m"},
      {kBrightWhite, kBlack, "\x1b[97;40m"},
      {kBlack, kLightGrey, "\x1b[30;47m"},
      {1, 9, "\x1b[34;104m"},
      {6, 8, "\x1b[33;100m"},
  };
  // SgrColour swaps bits 0 and 2 and keeps bit 1. Foreground 1 becomes 4, hence 34; background 9
  // is the same colour with bit 3 set, hence 100 + 4 = 104. Foreground 6 (bits 1 and 2) becomes 3,
  // hence 33.
  for (const auto& c : cases) {
    // A fresh terminal starts with both sent colours at -1, so each case sends its full pair
    // whatever the case before it used.
    PipeTerminal pipe;
    Console console;
    pipe.Attach(console);
    SetColours(console, c.foreground, c.background);
    EXPECT_EQ(pipe.Take(), c.sgr) << int(c.foreground) << " on " << int(c.background);
  }
}

TEST(Terminal, BeforeAnyClearTextFollowsOnFromTheTerminalsCursor) {
  PipeTerminal pipe;
  Console console;
  pipe.Attach(console);
  // Without a clear the terminal is not anchored, and the console's row says nothing about where
  // the real cursor stands. The new line is therefore CR LF and not a cursor position.
  NewLine(console);
  SetColours(console, kLightGrey, kBlack);
  WriteText(console, "Error");
  // The cursor stands past column 1 after the text, so the end adds CR LF to give the prompt a
  // line of its own.
  ASSERT_EQ(EndTerminal(pipe.terminal, console), 0);
  EXPECT_EQ(pipe.Take(), "\r\n\x1b[37;40mError\x1b[0m\r\n");
}

TEST(Terminal, EndLeavesTheCursorAtRow24OrBelowTheLastRowWritten) {
  const struct {
    int row, column;  // where the cursor stands at the end
    const char* end;
  } cases[] = {
      {23, 1, "\x1b[0m\x1b[24;1H"},  // after the screens
      {24, 1, "\x1b[0m\x1b[24;1H"},
      {24, 28, "\x1b[0m\x1b[25;1H"},  // below an error report in row 24
      {25, 5, "\x1b[0m\x1b[25;1H\n"},
  };
  // A cursor in column 1 means its row is still unwritten, so the last row written is the one
  // above: 23,1 gives max(24, 23) = 24. At 24,28 row 24 itself is written, giving 25. At 25,5 the
  // result is 26, which is held to 25 and followed by a line feed that scrolls the terminal.
  for (const auto& c : cases) {
    PipeTerminal pipe;
    Console console;
    pipe.Attach(console);
    ClearConsole(console);
    MoveCursor(console, c.row, 1);
    // Writing column - 1 characters from column 1 leaves the cursor in the wanted column; for
    // column 1 nothing is written.
    WriteText(console, std::string(static_cast<std::size_t>(c.column - 1), '-'));
    // Drops the bytes of the clear and the text, so that the next Take holds the end alone.
    pipe.Take();
    ASSERT_EQ(EndTerminal(pipe.terminal, console), 0);
    EXPECT_EQ(pipe.Take(), c.end) << "cursor at " << c.row << "," << c.column;
    // Nothing follows the end.
    WriteText(console, "late");
    EXPECT_EQ(pipe.Take(), "");
  }
}

TEST(Terminal, NothingSentNothingToEnd) {
  PipeTerminal pipe;
  Console console;
  // With used still false, EndTerminal returns before it adds a colour reset or a position.
  ASSERT_EQ(EndTerminal(pipe.terminal, console), 0);
  EXPECT_EQ(pipe.Take(), "");
}

TEST(Terminal, ScrollingSendsTheWholeConsoleAgain) {
  PipeTerminal pipe;
  Console console;
  pipe.Attach(console);
  ClearConsole(console);
  MoveCursor(console, 25, 1);
  WriteText(console, "x");
  pipe.Take();
  // A new line in row 25 only sets repaint_due; the bytes come from FlushTerminal, which draws all
  // 25 rows from the console's cells.
  NewLine(console);
  std::string sent = pipe.Take();
  // The x has moved up to row 24 and row 25 is blank. The match has no colour sequence inside it
  // because all these cells share one colour pair.
  EXPECT_NE(sent.find("\x1b[24;1Hx" + std::string(79, ' ') + "\x1b[25;1H" + std::string(80, ' ')),
            std::string::npos);
  EXPECT_TRUE(sent.starts_with("\x1b[1;1H"));
  EXPECT_TRUE(sent.ends_with("\x1b[25;1H"));
}

TEST(Terminal, CodePage437InUtf8MatchesIconvAndSendsNoControlByte) {
  for (int byte = 0; byte < 256; ++byte) {
    for (char c : Cp437ToUtf8(static_cast<std::uint8_t>(byte))) {
      auto sent = static_cast<unsigned char>(c);
      EXPECT_TRUE(sent >= 0x20 && sent != 0x7F) << "byte " << byte;
    }
  }
  iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 in iconv";
  // Bytes below 0x20 are left out because iconv turns them into control characters, while
  // Cp437ToUtf8 gives the pictures shown on screen.
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (byte == 0x7F) continue;  // a control for iconv, the house symbol on screen
    char in = static_cast<char>(byte);
    char out[8];
    char* in_pointer = &in;
    std::size_t in_left = 1;
    char* out_pointer = out;
    std::size_t out_left = sizeof out;
    ASSERT_NE(iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left),
              static_cast<std::size_t>(-1));
    EXPECT_EQ(Cp437ToUtf8(static_cast<std::uint8_t>(byte)),
              std::string(out, static_cast<std::size_t>(out_pointer - out)))
        << "byte " << byte;
  }
  iconv_close(converter);
}

TEST(Terminal, OtherCharacterSetsGetWhatTheyHaveAndALookAlikeForTheRest) {
  const struct {
    const char* codeset;
    std::uint8_t byte;
    const char* glyph;
  } cases[] = {
      {"ANSI_X3.4-1968", 'A', "A"},   {"ANSI_X3.4-1968", 0xC9, "+"}, {"ANSI_X3.4-1968", 0xCD, "="},
      {"ANSI_X3.4-1968", 0xBA, "|"},  {"ANSI_X3.4-1968", 0xC4, "-"}, {"ANSI_X3.4-1968", 0xDB, "#"},
      {"ANSI_X3.4-1968", 0xF8, "o"},  {"ANSI_X3.4-1968", 0x1B, "<"}, {"ANSI_X3.4-1968", 0x82, "e"},
      {"ISO-8859-1", 0xF8, "\xB0"},   {"ISO-8859-1", 0x82, "\xE9"},  {"ISO-8859-1", 0xBA, "|"},
      {"utf8", 0xBA, "\xE2\x95\x91"}, {"NO-SUCH-CODESET", 'z', "z"}, {"NO-SUCH-CODESET", 0xCD, "="},
  };
  // No descriptor is needed, as OpenTerminal only stores it and builds the glyph table. An unknown
  // codeset makes iconv_open fail; Convert then passes ASCII such as z through and leaves the rest
  // to the look-alikes. The name utf8 bypasses iconv.
  for (const auto& c : cases) {
    Terminal terminal;
    OpenTerminal(terminal, -1, nullptr, c.codeset);
    EXPECT_EQ(terminal.glyphs[c.byte], c.glyph) << c.codeset << " byte " << int(c.byte);
  }
}

TEST(Terminal, InAsciiEveryByteIsOnePrintableCharacterAndNoneAQuestionMark) {
  Terminal terminal;
  OpenTerminal(terminal, -1, nullptr, "ANSI_X3.4-1968");
  for (int byte = 0; byte < 256; ++byte) {
    const std::string& glyph = terminal.glyphs[byte];
    // Stops the test on a wrong length, since glyph[0] and the search below rely on exactly one
    // character; an empty glyph would be found in any string.
    ASSERT_EQ(glyph.size(), 1u) << "byte " << byte;
    EXPECT_TRUE(glyph[0] >= 0x20 && glyph[0] < 0x7F) << "byte " << byte;
    // Only the question mark and the inverted one look like one.
    if (byte != '?' && byte != 0xA8) {
      EXPECT_NE(glyph, "?") << "byte " << byte;
    }
  }
  // The box-drawing characters keep the shape of the boxes.
  for (int byte = 0xB3; byte <= 0xDA; ++byte) {
    EXPECT_NE(std::string("+-=|").find(terminal.glyphs[byte]), std::string::npos)
        << "byte " << byte;
  }
}

// A terminal that went away is no failure of the run: it stops taking output
// and the console goes on without it.
TEST(Terminal, AFailedWriteStopsTheTerminalAndNotTheRun) {
  // Writing to a read-only descriptor fails at once, which stands for a terminal that has gone.
  int read_only = open("/dev/null", O_RDONLY);
  ASSERT_GE(read_only, 0);
  Terminal terminal;
  OpenTerminal(terminal, read_only, nullptr, "UTF-8");
  Console console;
  console.terminal = &terminal;
  // The first failed write stores its errno and drops the pending bytes. The second text then
  // meets a terminal that takes no output, and neither call may raise a failure.
  EXPECT_EQ(testing::ErrorOf([&] {
              WriteText(console, "x");
              WriteText(console, "y");
            }),
            0);
  EXPECT_FALSE(TerminalTakesOutput(terminal));
  EXPECT_NE(terminal.error, 0);
  EXPECT_EQ(RowText(console, 1, 1, 2), "xy");  // the console itself goes on
  close(read_only);
}

}  // namespace
}  // namespace tallo

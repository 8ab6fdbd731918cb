// The start-up and closing screens cell by cell, and the bulletin name where
// it wraps.
#include "screens/screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/program.h"
#include "testing/console_rows.h"

namespace tallo {
namespace {

using testing::RowText;

// What a strip of a row must hold: a text given by the system, blanks, or a
// text of our own (non-blank at both ends, or, for the box's bars, anywhere).
enum class Holds { kText, kOurs, kOursBar };

// A stretch of one row, with both end columns counted from 1 and included. The colours must match
// in each of its cells, while `holds` decides how strictly the characters are judged, so a test
// can pin down the layout without repeating a text.
struct Strip {
  int row;
  int first;
  int last;
  std::uint8_t foreground;
  std::uint8_t background;
  Holds holds;
  std::string text;  // with kText
};

// The last column follows from the length: "News.txt" from column 13 has 8 characters and ends in
// column 20.
Strip Text(int row, int first, std::uint8_t foreground, std::uint8_t background, std::string text) {
  int last = first + static_cast<int>(text.size()) - 1;
  return {row, first, last, foreground, background, Holds::kText, std::move(text)};
}
// Blanks are compared as exact text and in colour too, so a strip of them shows in which colours
// an indent was written. Columns 59 to 59 make one blank.
Strip Blanks(int row, int first, int last, std::uint8_t foreground, std::uint8_t background) {
  return Text(row, first, foreground, background, std::string(last - first + 1, ' '));
}
// The text stays empty because neither of the two kinds meant for this helper compares against it.
Strip Ours(int row, int first, int last, std::uint8_t foreground, std::uint8_t background,
           Holds holds = Holds::kOurs) {
  return {row, first, last, foreground, background, holds, ""};
}

// Checks every strip, and that every cell of `rows` outside the strips is
// blank.
void ExpectStrips(const Console& console, const std::vector<Strip>& strips,
                  const std::vector<int>& rows) {
  // One flag for each cell, row after row from index 0: row 12, column 18 is 11 * 80 + 17 = 897.
  std::vector<bool> covered(kConsoleRows * kConsoleColumns, false);
  for (const Strip& strip : strips) {
    SCOPED_TRACE(::testing::Message()
                 << "row " << strip.row << ", columns " << strip.first << "-" << strip.last);
    std::string text = RowText(console, strip.row, strip.first, strip.last);
    for (int column = strip.first; column <= strip.last; ++column) {
      const ConsoleCell& cell = CellAt(console, strip.row, column);
      EXPECT_EQ(cell.foreground, strip.foreground) << "column " << column;
      EXPECT_EQ(cell.background, strip.background) << "column " << column;
      covered[(strip.row - 1) * kConsoleColumns + column - 1] = true;
    }
    switch (strip.holds) {
      case Holds::kText:
        EXPECT_EQ(text, strip.text);
        break;
      // A text that starts late or stops early leaves a blank at one end. Characters that run past
      // the strip into uncovered cells are caught further down, provided the row is listed in
      // `rows`.
      case Holds::kOurs:
        EXPECT_NE(text.front(), ' ');
        EXPECT_NE(text.back(), ' ');
        break;
      // The box's heading and footer carry blanks at their own ends, so one visible character
      // anywhere in the strip is enough.
      case Holds::kOursBar:
        EXPECT_NE(text.find_first_not_of(' '), std::string::npos);
        break;
    }
  }
  // Only characters are checked here: cells outside the strips may keep the colours of an earlier
  // clear or blanking.
  for (int row : rows) {
    for (int column = 1; column <= kConsoleColumns; ++column) {
      if (covered[(row - 1) * kConsoleColumns + column - 1]) continue;
      EXPECT_EQ(CellAt(console, row, column).character, ' ')
          << "row " << row << ", column " << column;
    }
  }
}

// A logo row: blanks up to the indent, then block letters of the double-line
// box characters (and the degree sign where allowed) up to a last column in
// the given range, all in one colour on black.
void ExpectLogoRow(const Console& console, int row, int indent, std::uint8_t colour, int shortest,
                   int longest, std::string_view also_allowed) {
  SCOPED_TRACE(::testing::Message() << "logo row " << row);
  // The ten box bytes LogoRow can produce, and the blank. The degree sign has to come in through
  // `also_allowed`.
  const std::string_view box = "\xC9\xBB\xC8\xBC\xBA\xCD\xCC\xB9\xCB\xCA ";
  std::string text = RowText(console, row);
  std::size_t first = text.find_first_not_of(' ');
  std::size_t last = text.find_last_not_of(' ');
  // Leaves the function on a blank row, because npos would otherwise be used as a position below.
  ASSERT_NE(first, std::string::npos);
  // `first` counts from 0 and so equals the number of blanks before the logo: a first sign in
  // column 21 gives 20. Adding 1 to `last` makes it a column.
  EXPECT_EQ(static_cast<int>(first), indent);
  EXPECT_GE(static_cast<int>(last) + 1, shortest);
  EXPECT_LE(static_cast<int>(last) + 1, longest);
  // Starts at column 1, so the indent must have the logo's colour as well; cells behind the last
  // sign are not looked at.
  for (std::size_t i = 0; i <= last; ++i) {
    const ConsoleCell& cell = CellAt(console, row, static_cast<int>(i) + 1);
    EXPECT_EQ(cell.foreground, colour) << "column " << i + 1;
    EXPECT_EQ(cell.background, kBlack) << "column " << i + 1;
    EXPECT_TRUE(box.find(text[i]) != std::string_view::npos ||
                also_allowed.find(text[i]) != std::string_view::npos)
        << "column " << i + 1 << " holds byte " << int(static_cast<unsigned char>(text[i]));
  }
}

class Screens : public ::testing::Test {
 protected:
  Console console_;
};

TEST_F(Screens, StartupScreenShowsBothLogosWhatTheProgramDoesAndTheBulletinName) {
  ShowStartupScreen(console_, "News.txt");
  const Console& console = console_;

  for (int row = 1; row <= 10; ++row) {
    // The light band runs across both words of the logo, from row 4 of the first into row 8 of the
    // second.
    bool light = row >= 4 && row <= 8;
    // The second word starts in column 18, but its row 9 holds only the right-hand stroke of the
    // first letter and so starts in column 21, like the first word.
    int indent = (row <= 5 || row == 9) ? 20 : 17;
    ExpectLogoRow(console, row, indent, light ? kLightRed : kRed, 41, 66, row == 8 ? "(R)" : "");
  }
  EXPECT_EQ(RowText(console, 8, 63, 66), " (R)");
  for (int row = 13; row <= 17; ++row) {
    // Row 13 is the bar of the first letter, three columns wider to the left than the stem below
    // it. The upper limit of 73 is needed for row 17, where the mark ends.
    ExpectLogoRow(console, row, row == 13 ? 10 : 13, row <= 15 ? kGreen : kLightGreen, 40, 73,
                  row == 17 ? "\xF8QSW1991" : "\xF8");
  }
  EXPECT_EQ(RowText(console, 17, 66, 73), " " + std::string(kMakerShortMark));

  // The logo rows are left out, having been checked above. Rows 11, 18, 20 and 22 to 25 have no
  // strip and must therefore be blank throughout.
  ExpectStrips(console,
               {
                   Blanks(12, 1, 17, kBrightWhite, kBlack),
                   Text(12, 18, kBrightWhite, kBlack, "---------------- Presents ----------------"),
                   Blanks(19, 1, 23, kYellow, kBlack),
                   Text(19, 24, kYellow, kBlack, "Displays 30 most popular Downloads!"),
                   Text(21, 1, kBrightWhite, kBlack, "  Writing : "),
                   Text(21, 13, kLightRed, kBlack, "News.txt"),
               },
               {11, 12, 18, 19, 20, 21, 22, 23, 24, 25});
  // The row checks only permit the degree sign, so its presence needs a check of its own.
  std::string logo_bytes;
  for (int row = 13; row <= 17; ++row) logo_bytes += RowText(console, row);
  EXPECT_NE(logo_bytes.find('\xF8'), std::string::npos);  // the degree sign
  // The short name stays in row 21, and the two new lines after it lead to row 23.
  EXPECT_EQ(console.row, 23);
  EXPECT_EQ(console.column, 1);
  EXPECT_EQ(console.foreground, kBrightWhite);
  EXPECT_EQ(console.background, kBlack);
}

TEST_F(Screens, ClosingScreenKeepsTheMakersLogoAndShowsTheNoticeAndTheBox) {
  ShowStartupScreen(console_, "Tallo.txt");
  Console& console = console_;
  // Taken before the closing screen draws, for comparing rows 1 to 11; `bottom` is taken after the
  // marker cells are set, so that it includes them.
  auto top = console.cells;
  // Rows 24 and 25 are not the screens' to touch.
  for (int column = 1; column <= kConsoleColumns; ++column) {
    // Written straight into the cells, which leaves the cursor alone. The two rows differ, so a
    // scroll that moved row 25 up to row 24 would show as well as a blank written over them.
    console.cells[(24 - 1) * kConsoleColumns + column - 1] = {'@', kGreen, kRed};
    console.cells[(25 - 1) * kConsoleColumns + column - 1] = {'%', kYellow, kGreen};
  }
  auto bottom = console.cells;
  ShowClosingScreen(console_);

  EXPECT_TRUE(std::equal(top.begin(), top.begin() + 11 * kConsoleColumns, console.cells.begin()));
  // Offset 23 * 80 = 1840 is the first cell of row 24.
  EXPECT_TRUE(std::equal(bottom.begin() + 23 * kConsoleColumns, bottom.end(),
                         console.cells.begin() + 23 * kConsoleColumns));

  // An indent is written together with its text, so its blanks are expected in the text's colour.
  // In rows 22 and 23 the leading blanks are part of the text itself: the 34 characters of row 22
  // show from column 2.
  std::vector<Strip> strips = {
      Text(12, 18, kBrightWhite, kBlack, std::string(42, '-')),
      Text(16, 1, kLightGreen, kBlack, "  Contributions May Be Sent to:"),
      Ours(16, 56, 78, kBlack, kLightGrey, Holds::kOursBar),
      Blanks(18, 1, 10, kYellow, kBlack),
      Ours(18, 11, 19, kYellow, kBlack),
      Blanks(19, 1, 8, kYellow, kBlack),
      Ours(19, 9, 21, kYellow, kBlack),
      Blanks(20, 1, 6, kYellow, kBlack),
      Ours(20, 7, 22, kYellow, kBlack),
      Blanks(22, 1, 1, kLightGreen, kBlack),
      Ours(22, 2, 34, kLightGreen, kBlack),
      Blanks(23, 1, 8, kLightGreen, kBlack),
      Ours(23, 9, 21, kLightGreen, kBlack),
      Ours(22, 56, 78, kBlack, kLightGrey, Holds::kOursBar),
  };
  for (int row = 18; row <= 20; ++row) {
    // The third label is 13 blanks, so row 20 has nothing visible here to ask for.
    strips.push_back(row == 20 ? Blanks(row, 43, 55, kLightMagenta, kBlack)
                               : Ours(row, 43, 55, kLightMagenta, kBlack, Holds::kOursBar));
    strips.push_back(Ours(row, 56, 58, kLightCyan, kBlack));
    // The phone part is 14 characters wide, columns 59 to 72, with a blank at each end around the
    // 12 of the number.
    strips.push_back(Blanks(row, 59, 59, kLightGreen, kBlack));
    strips.push_back(Ours(row, 60, 71, kLightGreen, kBlack));
    strips.push_back(Blanks(row, 72, 72, kLightGreen, kBlack));
    strips.push_back(Ours(row, 73, 77, kLightCyan, kBlack));
    // Fictional numbers only.
    EXPECT_EQ(RowText(console, row, 64, 69), "555-01") << "row " << row;
  }
  // Rows 13, 14, 15, 17 and 21 have no strip, so a leftover of the program logo or of the bulletin
  // name would fail here.
  ExpectStrips(console, strips, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
  EXPECT_EQ(RowText(console, 18, 55, 55), ">");  // the first two labels end with an arrow
  EXPECT_EQ(RowText(console, 19, 55, 55), ">");
  // The notice reaches row 23, but the box's footer in row 22 is drawn after it, and its new line
  // and colours are what remain.
  EXPECT_EQ(console.row, 23);
  EXPECT_EQ(console.column, 1);
  EXPECT_EQ(console.foreground, kBlack);
  EXPECT_EQ(console.background, kLightGrey);
}

TEST_F(Screens, LongBulletinNameWrapsToRow22AndTheClosingScreenBlanksIt) {
  // From column 13, 68 characters end exactly in column 80. One more does not fit, so the name
  // starts in row 22 and the cursor ends a row lower.
  const struct {
    int length;
    int row, column;  // where the name stands
    int cursor_row;   // after the start-up screen
  } cases[] = {
      {68, 21, 13, 23},
      {69, 22, 1, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "a name of " << c.length << " characters");
    console_ = Console{};
    // No text of the two screens contains this sign, so one found after the closing screen can
    // only come from the name.
    const std::string name(static_cast<std::size_t>(c.length), '~');
    ShowStartupScreen(console_, name);
    const Console& console = console_;
    EXPECT_EQ(RowText(console, c.row, c.column, c.column + c.length - 1), name);
    EXPECT_EQ(CellAt(console, c.row, c.column).foreground, kLightRed);
    EXPECT_EQ(RowText(console, 21, 1, 12), "  Writing : ");
    if (c.row == 22) {
      EXPECT_EQ(RowText(console, 21, 13, 80), std::string(68, ' '));
    }
    EXPECT_EQ(console.row, c.cursor_row);
    EXPECT_EQ(console.column, 1);

    ShowClosingScreen(console_);
    // In row 22 the new texts cover columns 1 to 34 and 56 to 78, so a name of 69 characters
    // disappears from columns 35 to 55 only through the blanking. Row 21 gets no new text at all.
    for (int row = 12; row <= 25; ++row) {
      EXPECT_EQ(RowText(console, row).find('~'), std::string::npos) << "row " << row;
    }
  }
}

}  // namespace
}  // namespace tallo

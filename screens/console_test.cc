// The console's grid: the wrap rule, the cursor behind the last column, new
// lines, scrolling and clearing.
#include "screens/console.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "testing/console_rows.h"

namespace tallo {
namespace {

using testing::RowText;

void WriteAt(Console& console, int row, int column, std::string_view text) {
  MoveCursor(console, row, column);
  WriteText(console, text);
}

void ExpectCursor(const Console& console, int row, int column) {
  EXPECT_EQ(console.row, row);
  EXPECT_EQ(console.column, column);
}

TEST(Console, WriteTextStartsOnTheNextRowWhenTheRestOfTheRowIsTooShort) {
  const struct {
    int column;
    int length;
    int text_row;  // where the text starts
    int text_column;
    int cursor_row;  // after it
    int cursor_column;
  } cases[] = {
      {70, 11, 5, 70, 5, 81},  // ends in column 80: fits, the cursor stands behind the row
      {70, 12, 6, 1, 6, 13},   // one too many: starts at column 1 of the next row
      {1, 80, 5, 1, 5, 81},
      {1, 100, 6, 1, 7, 21},  // longer than a row: from the next row on, then below
      {81, 1, 6, 1, 6, 2},    // behind the row: the next text starts below
      {81, 0, 5, 81, 5, 81},  // an empty text changes nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "column " << c.column << ", length " << c.length);
    Console console;
    SetColours(console, kYellow, kBlack);
    if (c.column == 81) {
      WriteAt(console, 5, 80, "#");
    } else {
      MoveCursor(console, 5, c.column);
    }
    WriteText(console, std::string(static_cast<std::size_t>(c.length), 'x'));
    ExpectCursor(console, c.cursor_row, c.cursor_column);
    if (c.length > 0) {
      EXPECT_EQ(CellAt(console, c.text_row, c.text_column), (ConsoleCell{'x', kYellow, kBlack}));
    }
    if (c.text_row == 6 && c.column < 81) {
      EXPECT_EQ(RowText(console, 5, c.column, 80), std::string(81 - c.column, ' '));
    }
  }
}

TEST(Console, NewLineGoesOneRowDownAlsoFromBehindTheRow) {
  Console console;
  MoveCursor(console, 7, 40);
  NewLine(console);
  ExpectCursor(console, 8, 1);
  WriteAt(console, 8, 71, "0123456789");  // up to column 80
  NewLine(console);
  ExpectCursor(console, 9, 1);
}

TEST(Console, NewLineOnTheLastRowScrollsUp) {
  Console console;
  WriteAt(console, 1, 1, "top");
  WriteAt(console, 25, 1, "bottom");
  SetColours(console, kBlack, kLightGrey);
  NewLine(console);
  ExpectCursor(console, 25, 1);
  EXPECT_EQ(RowText(console, 1, 1, 3), "   ");
  EXPECT_EQ(RowText(console, 24, 1, 6), "bottom");
  EXPECT_EQ(CellAt(console, 25, 1), (ConsoleCell{' ', kBlack, kLightGrey}));
}

TEST(Console, ClearBlanksEveryCellInTheCurrentColoursAndHomesTheCursor) {
  Console console;
  WriteAt(console, 9, 9, "text");
  SetColours(console, kRed, kBlack);
  ClearConsole(console);
  ExpectCursor(console, 1, 1);
  for (int row = 1; row <= kConsoleRows; ++row) {
    for (int column = 1; column <= kConsoleColumns; ++column) {
      ASSERT_EQ(CellAt(console, row, column), (ConsoleCell{' ', kRed, kBlack}));
    }
  }
}

}  // namespace
}  // namespace tallo

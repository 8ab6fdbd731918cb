// The console's grid, cursor and operations.
#include "screens/console.h"

#include <algorithm>

#include "screens/break_key.h"
#include "screens/terminal.h"

namespace tallo {
namespace {

// Keeps the grid, cursor and colours in step with an optional terminal. Each drawing operation
// first takes a pending break, then changes the console, sends the same change to the terminal if
// there is one, and flushes. Cells lie row by row while positions count from 1, so row 1, column 1
// is index 0 and row 25, column 80 is index 1999.
std::size_t CellIndex(int row, int column) {
  return static_cast<std::size_t>((row - 1) * kConsoleColumns + (column - 1));
}

// A pending break ends the run here, before the operation changes anything.
void TakeBreak(const Console& console) {
  // The flag is tested first because TakePendingStop clears the stop it reports; with the flag
  // off, the stop stays pending.
  if (console.break_stops_run && TakePendingStop()) throw RunStop{};
}

void Flush(Console& console) {
  if (console.terminal == nullptr) return;
  // A terminal that can no longer be written to takes no more output and
  // stops showing the console; the run goes on without it.
  FlushTerminal(*console.terminal, console);
}

void ScrollUp(Console& console) {
  // Rows 2 to 25 move onto rows 1 to 24; the ranges overlap, which a forward copy to a lower place
  // allows.
  std::copy(console.cells.begin() + kConsoleColumns, console.cells.end(), console.cells.begin());
  std::fill(console.cells.end() - kConsoleColumns, console.cells.end(),
            ConsoleCell{' ', console.foreground, console.background});
}

void AdvanceRow(Console& console) {
  // Noted before the row changes, since a move from row 24 also ends on row 25 but does not
  // scroll.
  bool scrolled = console.row == kConsoleRows;
  if (scrolled) {
    ScrollUp(console);
  } else {
    ++console.row;
  }
  console.column = 1;
  if (Terminal* terminal = console.terminal) SendNewLine(*terminal, console.row, scrolled);
}

}  // namespace

const ConsoleCell& CellAt(const Console& console, int row, int column) {
  // The position is not checked: column 81 would give the first cell of the next row.
  return console.cells[CellIndex(row, column)];
}

void ClearConsole(Console& console) {
  TakeBreak(console);
  console.cells.fill(ConsoleCell{' ', console.foreground, console.background});
  console.row = 1;
  console.column = 1;
  if (Terminal* terminal = console.terminal) {
    SendClear(*terminal, console.foreground, console.background);
  }
  Flush(console);
}

void SetColours(Console& console, std::uint8_t foreground, std::uint8_t background) {
  TakeBreak(console);
  console.foreground = foreground;
  console.background = background;
  if (Terminal* terminal = console.terminal) SendColours(*terminal, foreground, background);
  Flush(console);
}

void MoveCursor(Console& console, int row, int column) {
  TakeBreak(console);
  console.row = std::clamp(row, 1, kConsoleRows);
  // Column 81 becomes 80 here, so only writing a character leaves the cursor behind the row.
  console.column = std::clamp(column, 1, kConsoleColumns);
  if (Terminal* terminal = console.terminal) SendCursor(*terminal, console.row, console.column);
  Flush(console);
}

void WriteText(Console& console, std::string_view text) {
  TakeBreak(console);
  // From column 75, six bytes end at column 80 and stay; seven would end at 81 and move down
  // first.
  if (console.column + static_cast<std::int64_t>(text.size()) - 1 > kConsoleColumns) {
    AdvanceRow(console);
  }
  for (char character : text) {
    // Wrapping waits for the next character, so a text ending in column 80 of row 25 does not
    // scroll.
    if (console.column > kConsoleColumns) AdvanceRow(console);
    console.cells[CellIndex(console.row, console.column)] = {
        static_cast<std::uint8_t>(character), console.foreground, console.background};
    ++console.column;
    if (Terminal* terminal = console.terminal) {
      SendCharacter(*terminal, static_cast<std::uint8_t>(character));
    }
  }
  Flush(console);
}

void NewLine(Console& console) {
  TakeBreak(console);
  AdvanceRow(console);
  Flush(console);
}

}  // namespace tallo

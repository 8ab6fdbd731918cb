// The console the screens draw on: an 80 x 25 grid of character cells (a code
// page 437 byte and a colour pair each), a cursor and current colours, with
// the five operations the screens use. A terminal, when standard output is
// one, is sent each operation as it happens.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallo {

inline constexpr int kConsoleRows = 25;
inline constexpr int kConsoleColumns = 80;

// Numbers of the standard 16-colour text palette.
enum ConsoleColour : std::uint8_t {
  kBlack = 0,
  kGreen = 2,
  kRed = 4,
  kLightGrey = 7,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kBrightWhite = 15,
};

struct ConsoleCell {
  std::uint8_t character = ' ';
  std::uint8_t foreground = kLightGrey;
  std::uint8_t background = kBlack;
  bool operator==(const ConsoleCell&) const = default;
};

struct Terminal;

struct Console {
  std::array<ConsoleCell, kConsoleRows * kConsoleColumns> cells{};
  // Rows and columns count from 1. After a character in column 80 the cursor
  // stands behind the row (column 81) until the next character or new line.
  int row = 1;
  int column = 1;
  std::uint8_t foreground = kLightGrey;
  std::uint8_t background = kBlack;
  Terminal* terminal = nullptr;  // shows the console; none when stdout is not a terminal
  // A pending break ends the run at the next operation. Off once the run is
  // ending anyway (the error report).
  bool break_stops_run = true;
};

const ConsoleCell& CellAt(const Console& console, int row, int column);

// Every cell becomes a blank in the current colours; the cursor goes to row 1,
// column 1.
void ClearConsole(Console& console);
void SetColours(Console& console, std::uint8_t foreground, std::uint8_t background);
void MoveCursor(Console& console, int row, int column);
// Puts each byte at the cursor in the current colours. A text that does not
// fit into the rest of the cursor's row starts on the next row; one longer
// than a row goes on at column 1 of the rows below.
void WriteText(Console& console, std::string_view text);
// The cursor goes to column 1 of the next row; below row 25 the console
// scrolls up by one row.
void NewLine(Console& console);

}  // namespace tallo

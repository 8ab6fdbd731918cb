// Drawing the start-up and closing screens on the console.
#include "screens/screens.h"

#include <string>

#include "base/program.h"
#include "screens/screen_texts.h"

namespace tallo {
namespace {

// Draws two fixed screens through the console, which keeps cursor and colours from one call to the
// next. The start-up screen clears the console and then counts on line following line, so a line
// added or dropped shifts all below it. The closing screen sets row and column for its pieces
// instead and draws over what stands there.
void WriteLine(Console& console, std::string_view text) {
  WriteText(console, text);
  NewLine(console);
}

std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

}  // namespace

void ShowStartupScreen(Console& console, std::string_view bulletin_name) {
  SetColours(console, kRed, kBlack);
  ClearConsole(console);
  for (std::size_t line = 0; line < kMakerLogo.size(); ++line) {
    // Indexes count from 0, so the light band covers rows 4 to 8.
    if (line == 3) SetColours(console, kLightRed, kBlack);
    if (line == 8) SetColours(console, kRed, kBlack);
    WriteLine(console, LogoRow(kMakerLogo[line]));
  }
  NewLine(console);

  SetColours(console, kBrightWhite, kBlack);
  WriteLine(console, Blanks(17) + std::string(kPresentsRule));

  SetColours(console, kGreen, kBlack);
  for (std::size_t line = 0; line < kProgramLogo.size(); ++line) {
    if (line == 3) SetColours(console, kLightGreen, kBlack);
    std::string row = LogoRow(kProgramLogo[line]);
    if (line + 1 == kProgramLogo.size()) {
      // The converted row is 64 columns wide; two blanks fill it to 66 and the mark starts in
      // column 67. Added after LogoRow, the mark is not read as picture signs.
      row.resize(kShortMarkColumn - 1, ' ');
      row += kMakerShortMark;
    }
    WriteLine(console, row);
  }
  NewLine(console);

  SetColours(console, kYellow, kBlack);
  WriteLine(console, Blanks(23) + std::string(kWhatItDoes));
  NewLine(console);

  SetColours(console, kBrightWhite, kBlack);
  WriteText(console, kWritingLabel);
  SetColours(console, kLightRed, kBlack);
  // The name starts in column 13: 68 characters end in column 80, while 69 wrap as a whole to row
  // 22 and push the cursor one row further down.
  WriteLine(console, bulletin_name);
  SetColours(console, kBrightWhite, kBlack);
  NewLine(console);
}

void ShowClosingScreen(Console& console) {
  // All 80 columns: a bulletin name that reached the last column would
  // otherwise leave its last character there. The cursor goes on as after 79.
  for (int row = 12; row <= 23; ++row) {
    // These blanks take the colours current on entry, which are bright white on black straight
    // after ShowStartupScreen.
    MoveCursor(console, row, 1);
    WriteLine(console, Blanks(kConsoleColumns));
  }
  MoveCursor(console, 12, 18);
  SetColours(console, kBrightWhite, kBlack);
  WriteLine(console, std::string(42, '-'));

  const struct {
    int row;
    std::uint8_t colour;
    int indent;
    std::string_view text;
  } notice[] = {
      {16, kLightGreen, 0, kContributionsHeading},
      {18, kYellow, 10, kContactName},
      {19, kYellow, 8, kStreetLine},
      {20, kYellow, 6, kTownLine},
      {22, kLightGreen, 0, kRequestFirstLine},
      {23, kLightGreen, 0, kRequestEnd},
  };
  for (const auto& line : notice) {
    MoveCursor(console, line.row, 1);
    SetColours(console, line.colour, kBlack);
    WriteLine(console, Blanks(line.indent) + std::string(line.text));
  }

  MoveCursor(console, 16, 56);
  SetColours(console, kBlack, kLightGrey);
  WriteLine(console, kBoxHeading);
  for (std::size_t i = 0; i < kDialUpLines.size(); ++i) {
    const DialUpLine& line = kDialUpLines[i];
    // The parts are 13, 3, 14 and 5 characters wide and follow the cursor, so they fill columns 43
    // to 77 without a gap.
    MoveCursor(console, 18 + static_cast<int>(i), 43);
    SetColours(console, kLightMagenta, kBlack);
    WriteText(console, line.label);
    SetColours(console, kLightCyan, kBlack);
    WriteText(console, line.name);
    SetColours(console, kLightGreen, kBlack);
    WriteText(console, line.phone);
    SetColours(console, kLightCyan, kBlack);
    WriteText(console, line.node);
    NewLine(console);
  }
  // Drawn last, the footer leaves the cursor in row 23.
  MoveCursor(console, 22, 56);
  SetColours(console, kBlack, kLightGrey);
  WriteLine(console, kBoxFooter);
}

}  // namespace tallo

// The texts of the start-up and closing screens. The logos are drawn in a
// picture notation, one ASCII sign for each double-line box character, that
// LogoRow turns into code page 437.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tallo {

// [ ╔  ] ╗  { ╚  } ╝  | ║  = ═  > ╠  < ╣  v ╦  ^ ╩  * the degree sign °
std::string LogoRow(std::string_view picture);

// "QUILLMOOR" over "SOFTWARE", rows 1-10, indents included. Row 8 ends with
// the registered mark in columns 64-66.
inline constexpr std::array<std::string_view, 10> kMakerLogo = {
    "                    [==]  |  | =v= |    |    [][] [==] [==] [==]",
    "                    |  |  |  |  |  |    |    |{}| |  | |  | |  |",
    "                    |  |  |  |  |  |    |    |  | |  | |  | >=v}",
    "                    | =<  |  |  |  |    |    |  | |  | |  | | {]",
    "                    {==^= {==} =^= {=== {=== |  | {==} {==} |  |",
    "                 [=== [==] [=== =v= |   | [==] [==] [===",
    "                 |    |  | |     |  |   | |  | |  | |",
    "                 {==] |  | >==   |  | | | >==< >=v} >==        (R)",
    "                    | |  | |     |  | | | |  | | {] |",
    "                 ===} {==} |     |  {=^=} |  | |  | {===",
};

// "TALLO 1.00", rows 13-17, indents included; row 17 goes on with blanks up to
// column 66 and the maker's short mark.
inline constexpr std::array<std::string_view, 5> kProgramLogo = {
    "          ===v===  [===]  |      |      [===]    =]    [==] [==]",
    "             |     |   |  |      |      |   |     |    |  | |  |",
    "             |     >===<  |      |      |   |     |    |  | |  |",
    "             |     |   |  |      |      |   |     |    |  | |  |",
    "             |     |   |  {====  {====  {===}    =^= * {==} {==}",
};
inline constexpr int kShortMarkColumn = 67;

inline constexpr std::string_view kPresentsRule = "---------------- Presents ----------------";
inline constexpr std::string_view kWhatItDoes = "Displays 30 most popular Downloads!";
inline constexpr std::string_view kWritingLabel = "  Writing : ";
inline constexpr std::string_view kContributionsHeading = "  Contributions May Be Sent to:";

inline constexpr std::string_view kContactName = "Ida Quill";
inline constexpr std::string_view kStreetLine = "42 Inkpot Way";
inline constexpr std::string_view kTownLine = "Nibton, QZ 00042";
inline constexpr std::string_view kRequestFirstLine = " If you like TALLO, please send $5";
inline constexpr std::string_view kRequestEnd = "        to the above.";

inline constexpr std::string_view kBoxHeading = " Quillmoor Software BBS";
inline constexpr std::string_view kBoxFooter = "  Ink: 300 - 2400 bps  ";

struct DialUpLine {
  std::string_view label;  // 13 characters
  std::string_view name;   // 3
  std::string_view phone;  // 14: the number with a blank on either side
  std::string_view node;   // 5: the node address
};
inline constexpr std::array<DialUpLine, 3> kDialUpLines = {{
    {" 14400 bps ->", "Pen", " 555-555-0142 ", "QN:01"},
    {"  2400 bps ->", "Nib", " 555-555-0143 ", "QN:02"},
    {"             ", "Ink", " 555-555-0144 ", "QN:03"},
}};

static_assert(kPresentsRule.size() == 42);
static_assert(kWritingLabel.size() == 12);
static_assert(kContactName.size() == 9);
static_assert(kStreetLine.size() == 13);
static_assert(kTownLine.size() == 16);
static_assert(kRequestFirstLine.size() == 34);
static_assert(kRequestEnd.size() == 21);
static_assert(kBoxHeading.size() == 23);
static_assert(kBoxFooter.size() == 23);
static_assert([] {
  for (const DialUpLine& line : kDialUpLines) {
    if (line.label.size() != 13 || line.name.size() != 3 || line.phone.size() != 14 ||
        line.node.size() != 5) {
      return false;
    }
  }
  return true;
}());

}  // namespace tallo

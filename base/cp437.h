// Code page 437 as a PC text screen shows it: the character of every byte,
// that character in UTF-8, and an ASCII character that looks like it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallo {

// The character a PC text screen shows for a code page 437 byte, in UTF-8. The
// control bytes show their symbols (0x01 a smiling face, 0x1B a left arrow),
// 0x00 a blank, so no byte ever reaches a terminal as a control.
std::string Cp437ToUtf8(std::uint8_t byte);

// Appends to `out` a name or a date from the board's files as the list and
// the messages show it: its trailing blanks dropped, a control byte as "?"
// and every other byte as its character in UTF-8, so that a name reads
// alike wherever it is shown and no byte of it acts on a terminal.
void AppendBoardTextInUtf8(std::string& out, std::string_view bytes);

// A printable ASCII character for a terminal whose character set lacks the
// byte's character: the byte itself from 0x20 to 0x7E; for the others a
// look-alike, so the screens keep their shape: box corners and joints '+',
// lines '-', '=' and '|', blocks '#', letters without their accents.
char Cp437AsciiLookAlike(std::uint8_t byte);

}  // namespace tallo

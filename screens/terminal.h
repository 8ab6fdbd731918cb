// The terminal back end: each console operation, as it happens, becomes
// ECMA-48 sequences and text in the terminal's character set. The console
// takes the terminal's top-left 80 x 25 cells from its first clear on; before
// that (an error report before any screen) the text simply follows on from
// where the terminal's cursor stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screens/console.h"

namespace tallo {

// Each code page 437 byte in a terminal's character set, all 256 of them;
// on the heap, as a small stack (ulimit -s 32) could not hold them.
using Glyphs = std::vector<std::string>;

struct Terminal {
  int fd = -1;
  bool colours = true;  // false when NO_COLOR is set and not empty
  Glyphs glyphs;
  bool anchored = false;     // a clear has put the console in the top-left cells
  bool used = false;         // something has been sent
  bool ended = false;        // the end has been sent; nothing more follows
  int error = 0;             // errno of a failed write; nothing more is sent
  int sent_foreground = -1;  // the colours the terminal has, -1 when unknown
  int sent_background = -1;
  bool repaint_due = false;  // the console has scrolled: every cell is sent again
  std::string pending;       // bytes of the operation under way
};

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), read
// without changing the program's own locale; ASCII when it cannot be loaded.
std::string LocaleCodeset();

// The bytes in the character set `codeset`: its own character where it has
// it, else an ASCII look-alike; never a control byte.
Glyphs GlyphsFor(std::string_view codeset);

// Code page 437 text with CR LF line ends as a terminal of the character set
// `codeset` shows it: each CR LF a new line, every other byte its glyph.
std::string TerminalText(std::string_view cp437, std::string_view codeset);

// Prepares the back end for a terminal on `fd`. `no_color` is the value of
// NO_COLOR (null when unset); `codeset` names the terminal's character set,
// and a character it lacks is shown by its ASCII look-alike.
void OpenTerminal(Terminal& terminal, int fd, const char* no_color, std::string_view codeset);

// Gives the console a terminal when standard output is one on which the
// screens can be seen (TERM set and not "dumb", a window of 80 x 25 or
// more), in the character set of the user's locale.
void AttachStandardOutput(Console& console, Terminal& terminal);

// False once the terminal has ended or failed.
bool TerminalTakesOutput(const Terminal& terminal);

void SendClear(Terminal& terminal, std::uint8_t foreground, std::uint8_t background);
void SendColours(Terminal& terminal, std::uint8_t foreground, std::uint8_t background);
void SendCursor(Terminal& terminal, int row, int column);
void SendCharacter(Terminal& terminal, std::uint8_t byte);
// The cursor has gone to column 1 of `row`; `scrolled` when the console has
// scrolled up to get there.
void SendNewLine(Terminal& terminal, int row, bool scrolled);

// Ends an operation: hands its bytes to the terminal, with every cell of
// `console` when it has scrolled. 0, or the errno of the failed write (after
// which nothing more is sent).
int FlushTerminal(Terminal& terminal, const Console& console);

// Once something has been sent: resets the colours (SGR 0) and leaves the
// cursor at the start of row 24, or of the row below the last one written
// when that is further down, so the shell's prompt lands below the screens
// and below an error report. 0, or the errno of the failed write.
int EndTerminal(Terminal& terminal, const Console& console);

}  // namespace tallo

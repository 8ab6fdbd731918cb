// ECMA-48 output for the console.
#include "screens/terminal.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "base/control_bytes.h"
#include "base/cp437.h"

namespace tallo {
namespace {

constexpr char kEscape[] = "\x1b[";

bool IsUtf8(std::string_view codeset) {
  return strcasecmp(std::string(codeset).c_str(), "UTF-8") == 0 ||
         strcasecmp(std::string(codeset).c_str(), "UTF8") == 0;
}

bool HoldsControl(const std::string& bytes) {
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char c) { return IsControlByte(static_cast<unsigned char>(c)); });
}

// One character, UTF-8 to the terminal's set; nothing when the set lacks it
// or when it would come out as a control byte.
std::optional<std::string> Convert(iconv_t converter, const std::string& utf8) {
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    if (HoldsControl(utf8) || static_cast<unsigned char>(utf8[0]) >= 0x80) return std::nullopt;
    return utf8;
  }
  std::string in = utf8;
  char out[16];
  char* in_pointer = in.data();
  std::size_t in_left = in.size();
  char* out_pointer = out;
  std::size_t out_left = sizeof out;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left) == static_cast<size_t>(-1) ||
      iconv(converter, nullptr, nullptr, &out_pointer, &out_left) == static_cast<size_t>(-1)) {
    return std::nullopt;
  }
  std::string converted(out, static_cast<std::size_t>(out_pointer - out));
  if (converted.empty() || HoldsControl(converted)) return std::nullopt;
  return converted;
}

// Whether the screens, drawn on the terminal on `fd`, can be seen: a
// terminal that takes the cursor sequences (TERM set, not empty, not
// "dumb") in a window of at least the console's 80 x 25 cells. A size the
// terminal cannot tell (a failed query, or 0 x 0 as on a serial line nobody
// has set) counts as too small: drawing blind could garble a smaller one.
bool ShowsScreens(int fd, const char* term) {
  if (term == nullptr || term[0] == '\0' || std::string_view(term) == "dumb") return false;
  struct winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return false;
  return size.ws_row >= kConsoleRows && size.ws_col >= kConsoleColumns;
}

void Append(Terminal& terminal, std::string_view bytes) {
  terminal.pending += bytes;
  terminal.used = true;
}

void AppendNumber(Terminal& terminal, int number) { Append(terminal, std::to_string(number)); }

// The SGR parameter of a palette number. The palette counts blue, green,
// red (bits 0 to 2) where ECMA-48 counts red, green, blue; bit 3 is the
// bright half.
int SgrColour(std::uint8_t colour, int base, int bright_base) {
  int rgb = ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
  return ((colour & 8) ? bright_base : base) + rgb;
}

void AppendColours(Terminal& terminal, std::uint8_t foreground, std::uint8_t background) {
  if (!terminal.colours) return;
  if (terminal.sent_foreground == foreground && terminal.sent_background == background) return;
  Append(terminal, kEscape);
  AppendNumber(terminal, SgrColour(foreground, 30, 90));
  Append(terminal, ";");
  AppendNumber(terminal, SgrColour(background, 40, 100));
  Append(terminal, "m");
  terminal.sent_foreground = foreground;
  terminal.sent_background = background;
}

void AppendCursor(Terminal& terminal, int row, int column) {
  Append(terminal, kEscape);
  AppendNumber(terminal, row);
  Append(terminal, ";");
  AppendNumber(terminal, column);
  Append(terminal, "H");
}

// Draws every cell again, once an operation that scrolled is done: the
// terminal's own scrolling would move more than the console's 25 rows.
void AppendWholeConsole(Terminal& terminal, const Console& console) {
  for (int row = 1; row <= kConsoleRows; ++row) {
    AppendCursor(terminal, row, 1);
    for (int column = 1; column <= kConsoleColumns; ++column) {
      const ConsoleCell& cell = CellAt(console, row, column);
      AppendColours(terminal, cell.foreground, cell.background);
      Append(terminal, terminal.glyphs[cell.character]);
    }
  }
  AppendColours(terminal, console.foreground, console.background);
  AppendCursor(terminal, console.row, std::min(console.column, kConsoleColumns));
}

// Whether single changes are still sent, rather than the whole console at the
// end of the operation.
bool SendsChanges(const Terminal& terminal) {
  return TerminalTakesOutput(terminal) && !terminal.repaint_due;
}

}  // namespace

std::string LocaleCodeset() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return codeset;
}

Glyphs GlyphsFor(std::string_view codeset) {
  Glyphs glyphs(256);
  iconv_t converter = reinterpret_cast<iconv_t>(-1);
  if (!IsUtf8(codeset)) converter = iconv_open(std::string(codeset).c_str(), "UTF-8");
  for (int byte = 0; byte < 256; ++byte) {
    auto cp437 = static_cast<std::uint8_t>(byte);
    std::string utf8 = Cp437ToUtf8(cp437);
    glyphs[byte] =
        IsUtf8(codeset)
            ? utf8
            : Convert(converter, utf8).value_or(std::string(1, Cp437AsciiLookAlike(cp437)));
  }
  if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
  return glyphs;
}

std::string TerminalText(std::string_view cp437, std::string_view codeset) {
  Glyphs glyphs = GlyphsFor(codeset);
  std::string shown;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    if (cp437.substr(i, 2) == "\r\n") {
      shown += '\n';
      ++i;
    } else {
      shown += glyphs[static_cast<std::uint8_t>(cp437[i])];
    }
  }
  return shown;
}

void OpenTerminal(Terminal& terminal, int fd, const char* no_color, std::string_view codeset) {
  terminal = Terminal{};
  terminal.fd = fd;
  terminal.colours = no_color == nullptr || no_color[0] == '\0';
  terminal.glyphs = GlyphsFor(codeset);
}

void AttachStandardOutput(Console& console, Terminal& terminal) {
  if (isatty(STDOUT_FILENO) != 1 || !ShowsScreens(STDOUT_FILENO, std::getenv("TERM"))) return;
  OpenTerminal(terminal, STDOUT_FILENO, std::getenv("NO_COLOR"), LocaleCodeset());
  console.terminal = &terminal;
}

bool TerminalTakesOutput(const Terminal& terminal) {
  return !terminal.ended && terminal.error == 0;
}

void SendClear(Terminal& terminal, std::uint8_t foreground, std::uint8_t background) {
  if (!TerminalTakesOutput(terminal)) return;
  AppendColours(terminal, foreground, background);
  Append(terminal, "\x1b[2J");
  AppendCursor(terminal, 1, 1);
  terminal.anchored = true;
}

void SendColours(Terminal& terminal, std::uint8_t foreground, std::uint8_t background) {
  if (TerminalTakesOutput(terminal)) AppendColours(terminal, foreground, background);
}

void SendCursor(Terminal& terminal, int row, int column) {
  if (SendsChanges(terminal)) AppendCursor(terminal, row, column);
}

void SendCharacter(Terminal& terminal, std::uint8_t byte) {
  if (SendsChanges(terminal)) Append(terminal, terminal.glyphs[byte]);
}

void SendNewLine(Terminal& terminal, int row, bool scrolled) {
  if (!SendsChanges(terminal)) return;
  if (!terminal.anchored) {
    // The terminal scrolls by itself at its bottom row.
    Append(terminal, "\r\n");
  } else if (scrolled) {
    terminal.repaint_due = true;
  } else {
    AppendCursor(terminal, row, 1);
  }
}

int FlushTerminal(Terminal& terminal, const Console& console) {
  if (terminal.repaint_due && TerminalTakesOutput(terminal)) {
    AppendWholeConsole(terminal, console);
  }
  terminal.repaint_due = false;
  std::size_t done = 0;
  while (terminal.error == 0 && done < terminal.pending.size()) {
    ssize_t written =
        write(terminal.fd, terminal.pending.data() + done, terminal.pending.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written == 0) {
      terminal.error = EIO;
    } else if (errno != EINTR) {
      terminal.error = errno;
    }
  }
  terminal.pending.clear();
  return terminal.error;
}

int EndTerminal(Terminal& terminal, const Console& console) {
  if (!terminal.used || !TerminalTakesOutput(terminal)) {
    terminal.ended = true;
    return 0;
  }
  if (terminal.colours) Append(terminal, "\x1b[0m");
  if (terminal.anchored) {
    int last_written = console.column > 1 ? console.row : console.row - 1;
    int row = std::max(24, last_written + 1);
    AppendCursor(terminal, std::min(row, kConsoleRows), 1);
    if (row > kConsoleRows) Append(terminal, "\n");
  } else if (console.column > 1) {
    Append(terminal, "\r\n");
  }
  int error = FlushTerminal(terminal, console);
  terminal.ended = true;
  return error;
}

}  // namespace tallo

// Writing lines on standard error, marked for the journal when it is there.
#include "driver/standard_error.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "base/control_bytes.h"
#include "base/cp437.h"

namespace tallo {
namespace {

// The code point of the UTF-8 sequence at `at` and its length, any
// continuation bytes accepted, overlong forms too (a lax terminal reads
// them so); a length of 0 where no sequence begins.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t* code_point) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // ASCII, stray continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up all get length 0, which
  // tells the caller to take the byte on its own.
  const std::size_t length = lead >= 0xC0 && lead < 0xE0   ? 2
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF8 ? 4
                                                           : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // The shifted mask leaves the lead's payload bits: five, four or three for lengths 2, 3 and 4.
  // For C2 9B, 0xC2 & 0x1F is 2, and 2 << 6 | 0x1B gives 0x9B, a C1 control.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  *code_point = value;
  return length;
}

// Whether a sequence of `length` bytes for `code_point` is UTF-8 as it is
// written: its shortest form, no surrogate, nothing past U+10FFFF.
bool IsWellFormed(char32_t code_point, std::size_t length) {
  const std::size_t shortest = code_point < 0x80      ? 1
                               : code_point < 0x800   ? 2
                               : code_point < 0x10000 ? 3
                                                      : 4;
  return length == shortest && !(code_point >= 0xD800 && code_point <= 0xDFFF) &&
         code_point <= 0x10FFFF;
}

bool IsControl(char32_t code_point) {
  return code_point < 0x80 ? IsControlByte(static_cast<unsigned char>(code_point))
                           : code_point <= 0x9F;
}

}  // namespace

std::string ShownInMessage(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t code_point = 0;
    const std::size_t length = Utf8SequenceAt(text, at, &code_point);
    const auto byte = static_cast<unsigned char>(text[at]);
    if (length == 0) {
      // A byte that begins no sequence: ASCII, or a byte of a name in code
      // page 437 (a DOS board's), shown as its character.
      if (IsControlByte(byte)) {
        shown += '?';
      } else if (byte < 0x80) {
        shown += static_cast<char>(byte);
      } else {
        shown += Cp437ToUtf8(byte);
      }
      at += 1;
    } else {
      // A control, in any form, and a form no UTF-8 writer makes, which a
      // terminal may read as one, are one "?".
      if (IsControl(code_point) || !IsWellFormed(code_point, length)) {
        shown += '?';
      } else {
        shown.append(text, at, length);
      }
      at += length;
    }
  }
  return shown;
}

bool StandardErrorIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  char rest = 0;
  // The %c must find nothing: "1:2:3" converts three items and "12:" only one, so both are
  // refused.
  if (std::sscanf(stream, "%ju:%ju%c", &device, &inode, &rest) != 2) return false;
  struct stat st;
  if (::fstat(2, &st) != 0) return false;
  return static_cast<std::uintmax_t>(st.st_dev) == device &&
         static_cast<std::uintmax_t>(st.st_ino) == inode;
}

void WriteToStandardError(const std::vector<std::string>& messages, Priority priority) {
  const std::string mark =
      StandardErrorIsJournal() ? "<" + std::to_string(static_cast<int>(priority)) + ">" : "";
  std::string text;
  // The line feed is added after ShownInMessage, which would turn it into "?".
  for (const std::string& message : messages) text += mark + ShownInMessage(message) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tallo

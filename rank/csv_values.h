// The comma-separated value encoding of text files: numbers, strings in
// double quotes and commas between values, written on a TextWriter and read
// back from a TextReader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/file_system.h"
#include "base/text_file.h"

namespace tallo {

// The longest value the reader collects; the bytes behind it are the next value.
inline constexpr std::size_t kMaxValueBytes = 255;

// The encoded values written to a text file, through its gathering buffer.
// A whole number: a minus sign when negative, then its digits.
void WriteNumberValue(FileSystem& fs, TextWriter& file, std::int64_t value, int location);

// The text's bytes, unchanged, between two double quotes.
void WriteStringValue(FileSystem& fs, TextWriter& file, std::string_view text, int location);

// The comma between two values.
void WriteValueSeparator(FileSystem& fs, TextWriter& file, int location);

// The next value as a single-precision number. Ends the run with error 62 at
// the end of data, and with error 6 for a number beyond single precision.
float ReadNumberValue(FileSystem& fs, TextReader& file, int location);

// The next value as a text: a quoted string (ending at the end of data when
// its closing quote is missing) or the bytes up to a comma or line end. Ends
// the run with error 62 at the end of data.
std::string ReadStringValue(FileSystem& fs, TextReader& file, int location);

}  // namespace tallo

// The comma-separated value encoding on the text file services.
#include "rank/csv_values.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/failure.h"

namespace tallo {
namespace {

constexpr int kEndOfData = -1;
constexpr int kBlank = ' ';
constexpr int kTab = '\t';
constexpr int kComma = ',';
constexpr int kQuote = '"';
constexpr int kCarriageReturn = '\r';
constexpr int kLineFeed = '\n';

// Exponents beyond this give an overflow or zero whatever the digits.
constexpr std::int64_t kExponentCap = 1'000'000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipBlanks(FileSystem& fs, TextReader& file, int location) {
  while (PeekByte(fs, file, location) == kBlank) ReadByte(fs, file, location);
}

void SkipLineFeeds(FileSystem& fs, TextReader& file, int location) {
  while (PeekByte(fs, file, location) == kLineFeed) ReadByte(fs, file, location);
}

// Steps past what ended a value: blanks and tabs, then one comma or one line
// end. Any other byte is left as the start of the next value.
void SkipSeparator(FileSystem& fs, TextReader& file, int location) {
  for (;;) {
    int byte = PeekByte(fs, file, location);
    if (byte == kBlank || byte == kTab) {
      ReadByte(fs, file, location);
      continue;
    }
    if (byte == kComma) {
      ReadByte(fs, file, location);
    } else if (byte == kCarriageReturn) {
      ReadByte(fs, file, location);
      SkipLineFeeds(fs, file, location);
    } else if (byte == kLineFeed) {
      ReadByte(fs, file, location);
      int next = PeekByte(fs, file, location);
      if (next == kCarriageReturn || next == kLineFeed) {
        ReadByte(fs, file, location);
        SkipLineFeeds(fs, file, location);
      }
    }
    return;
  }
}

// Collects bytes up to the end of data, a byte that `ends` accepts, or the
// value limit; the ending byte is left unread.
template <typename Ends>
std::string CollectValue(FileSystem& fs, TextReader& file, int location, Ends ends) {
  std::string value;
  for (;;) {
    int byte = PeekByte(fs, file, location);
    if (byte == kEndOfData || ends(byte) || value.size() == kMaxValueBytes) return value;
    value.push_back(static_cast<char>(ReadByte(fs, file, location)));
  }
}

void FailAtEndOfData(const TextReader& file, int location) {
  FailRun(kErrInputPastEnd, location, "tallo: " + file.name + ": no value left to read");
}

// The number that the longest valid beginning of `text` forms: sign, digits,
// decimal point and digits, exponent letter E or D with sign and digits.
// Text that does not begin a number gives 0.
float NumberOfText(std::string_view text, const TextReader& file, int location) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;  // the mantissa's digits without the point
  std::int64_t exponent = 0;
  bool any_digit = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    digits.push_back(text[i]);
    any_digit = true;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      digits.push_back(text[i]);
      --exponent;
      any_digit = true;
    }
  }
  if (!any_digit) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'D')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negative_exponent = text[i++] == '-';
    }
    std::int64_t written = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      written = std::min(written * 10 + (text[i] - '0'), kExponentCap);
    }
    exponent += negative_exponent ? -written : written;
  }
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  digits.erase(0, first);

  std::string scientific = digits + "e" + std::to_string(exponent);
  float value = 0;
  auto [end, error] =
      std::from_chars(scientific.data(), scientific.data() + scientific.size(), value);
  if (error == std::errc::result_out_of_range) {
    // The digits stand for 0.d1d2... times ten to (exponent + digit count):
    // a magnitude of 1 or more overflows, a smaller one is too small to hold.
    if (exponent + static_cast<std::int64_t>(digits.size()) > 0) {
      FailRun(kErrOverflow, location,
              "tallo: " + file.name + ": number too large: " + std::string(text));
    }
    return 0;
  }
  return negative ? -value : value;
}

}  // namespace

void WriteNumberValue(FileSystem& fs, TextWriter& file, std::int64_t value, int location) {
  char text[24];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  WriteText(fs, file, std::string_view(text, end - text), location);
}

void WriteStringValue(FileSystem& fs, TextWriter& file, std::string_view text, int location) {
  WriteText(fs, file, "\"", location);
  WriteText(fs, file, text, location);
  WriteText(fs, file, "\"", location);
}

void WriteValueSeparator(FileSystem& fs, TextWriter& file, int location) {
  WriteText(fs, file, ",", location);
}

float ReadNumberValue(FileSystem& fs, TextReader& file, int location) {
  SkipBlanks(fs, file, location);
  if (PeekByte(fs, file, location) == kEndOfData) FailAtEndOfData(file, location);
  std::string text = CollectValue(fs, file, location, [](int byte) {
    return byte == kComma || byte == kBlank || byte == kCarriageReturn || byte == kLineFeed;
  });
  SkipSeparator(fs, file, location);
  return NumberOfText(text, file, location);
}

std::string ReadStringValue(FileSystem& fs, TextReader& file, int location) {
  SkipBlanks(fs, file, location);
  int first = PeekByte(fs, file, location);
  if (first == kEndOfData) FailAtEndOfData(file, location);
  std::string value;
  if (first == kQuote) {
    ReadByte(fs, file, location);
    value = CollectValue(fs, file, location, [](int byte) { return byte == kQuote; });
    if (PeekByte(fs, file, location) == kQuote) ReadByte(fs, file, location);
  } else {
    value = CollectValue(fs, file, location, [](int byte) {
      return byte == kComma || byte == kCarriageReturn || byte == kLineFeed;
    });
  }
  SkipSeparator(fs, file, location);
  return value;
}

}  // namespace tallo

// Fuzzes the line-template formatter. The input is a template, a 0x00 byte,
// then values: each byte pair picks a text value (bytes of the input) or a
// number (any double, NaN and infinities included). Only errors 5 and 13
// may end a line. Given values that fit (the empty text, the number 0) once
// around the template, the pieces are the template with each text field
// blank and each number field right-aligned 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "bulletin/field_template.h"

namespace {

// The template with fitting values in its fields, and whether each field is
// a text field. False where the formatter must refuse the template with error
// 5: at a text field not closed or holding other than blanks (the fields
// before it are listed), or when there is no field at all.
bool FilledWithFittingValues(std::string_view text, std::string* filled,
                             std::vector<bool>* text_fields) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\') {
      std::size_t close = text.find_first_not_of(' ', i + 1);
      if (close == std::string_view::npos || text[close] != '\\') return false;
      filled->append(close - i + 1, ' ');
      text_fields->push_back(true);
      i = close + 1;
    } else if (text[i] == '#') {
      std::size_t end = text.find_first_not_of('#', i);
      if (end == std::string_view::npos) end = text.size();
      filled->append(end - i - 1, ' ');
      filled->push_back('0');
      text_fields->push_back(false);
      i = end;
    } else {
      filled->push_back(text[i++]);
    }
  }
  return !text_fields->empty();
}

void CheckFittingCycle(std::string_view text) {
  std::string expected;
  std::vector<bool> text_fields;
  bool valid = text.size() <= tallo::kMaxTemplateLength &&
               FilledWithFittingValues(text, &expected, &text_fields);
  tallo::FieldTemplate line;
  std::string pieces;
  try {
    tallo::SetTemplate(line, text);
    for (bool text_field : text_fields) {
      pieces += text_field ? tallo::FormatText(line, "") : tallo::FormatNumber(line, 0);
    }
    // Where the template is refused, the next field is the bad text field.
    if (!valid) tallo::FormatText(line, "");
  } catch (const tallo::RunFailure& failure) {
    if (valid || failure.error != tallo::kErrBadArgument) std::abort();
    return;
  }
  if (!valid || pieces != expected || line.position != 0) std::abort();
}

void FormatAnyValues(std::string_view text, const std::uint8_t* values, std::size_t size) {
  tallo::FieldTemplate line;
  try {
    tallo::SetTemplate(line, text);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
      std::string piece;
      if (values[i] & 1) {
        // A text of up to 31 of the bytes that follow.
        std::size_t length = std::min<std::size_t>(values[i + 1] % 32, size - i - 2);
        piece = tallo::FormatText(
            line, std::string_view(reinterpret_cast<const char*>(values + i + 2), length));
      } else if (i + 9 <= size) {
        double number;
        std::memcpy(&number, values + i + 1, sizeof number);
        piece = tallo::FormatNumber(line, number);
      } else {
        piece = tallo::FormatNumber(line, static_cast<std::int8_t>(values[i + 1]));
      }
      if (line.position > line.text.size() || piece.size() > text.size() + 400) std::abort();
    }
  } catch (const tallo::RunFailure& failure) {
    if (failure.error != tallo::kErrBadArgument && failure.error != tallo::kErrWrongValueKind) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  std::size_t text_size = end == nullptr ? size : static_cast<std::size_t>(end - data);
  std::string_view text(reinterpret_cast<const char*>(data), text_size);
  CheckFittingCycle(text);
  std::size_t rest = text_size < size ? text_size + 1 : size;
  FormatAnyValues(text, data + rest, size - rest);
  return 0;
}

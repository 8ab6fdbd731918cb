// The line-template formatter: one active template and a position in it.
#include "bulletin/field_template.h"

#include <charconv>
#include <cmath>

#include "base/failure.h"

namespace tallo {
namespace {

enum Location {
  kLocTemplateTooLong = 5101,
  kLocTemplateWithoutField = 5102,
  kLocBadTextField = 5103,
  kLocWrongValueKind = 5104,
};

constexpr char kTextFieldMark = '\\';
constexpr char kNumberFieldMark = '#';
constexpr char kBlank = ' ';

enum class FieldKind { kText, kNumber };

bool IsFieldStart(char c) { return c == kTextFieldMark || c == kNumberFieldMark; }

// Appends template characters from the position up to the next field start
// or the end of the template.
void AppendLiteral(FieldTemplate& line, std::string& piece) {
  while (line.position < line.text.size() && !IsFieldStart(line.text[line.position])) {
    piece.push_back(line.text[line.position++]);
  }
}

// The piece's leading text; the position is left on the next field, which
// must be of the value's kind.
std::string LeadingText(FieldTemplate& line, FieldKind kind) {
  std::string piece;
  AppendLiteral(line, piece);
  // The position is 0 or on a field start, so reaching the end here means
  // there is no field at all: no value could ever be placed.
  if (line.position == line.text.size()) {
    FailRun(kErrBadArgument, kLocTemplateWithoutField, "tallo: a line template without fields");
  }
  FieldKind found =
      line.text[line.position] == kNumberFieldMark ? FieldKind::kNumber : FieldKind::kText;
  if (found != kind) {
    FailRun(kErrWrongValueKind, kLocWrongValueKind,
            "tallo: a value of the wrong kind for its line-template field");
  }
  return piece;
}

// The piece's trailing text, up to the next field or the template's end,
// after which the template starts again.
void TrailingText(FieldTemplate& line, std::string& piece) {
  AppendLiteral(line, piece);
  if (line.position == line.text.size()) line.position = 0;
}

}  // namespace

void SetTemplate(FieldTemplate& line, std::string_view text) {
  if (text.size() > kMaxTemplateLength) {
    FailRun(kErrBadArgument, kLocTemplateTooLong, "tallo: a line template over 255 characters");
  }
  line.text = std::string(text);
  line.position = 0;
}

std::string FormatText(FieldTemplate& line, std::string_view value) {
  std::string piece = LeadingText(line, FieldKind::kText);
  std::size_t close = line.text.find_first_not_of(kBlank, line.position + 1);
  if (close == std::string::npos || line.text[close] != kTextFieldMark) {
    FailRun(kErrBadArgument, kLocBadTextField, "tallo: a malformed text field in a line template");
  }
  std::size_t width = close - line.position + 1;
  std::string_view shown = value.substr(0, width);
  piece.append(shown);
  piece.append(width - shown.size(), kBlank);
  line.position = close + 1;
  TrailingText(line, piece);
  return piece;
}

std::string FormatNumber(FieldTemplate& line, double value) {
  std::string piece = LeadingText(line, FieldKind::kNumber);
  std::size_t end = line.text.find_first_not_of(kNumberFieldMark, line.position);
  if (end == std::string::npos) end = line.text.size();
  std::size_t width = end - line.position;
  double whole = std::round(value);  // halves away from zero
  if (whole == 0) whole = 0;         // no minus sign on a value rounded to zero
  char digits[400];
  auto [digits_end, error] =
      std::to_chars(digits, digits + sizeof digits, whole, std::chars_format::fixed, 0);
  std::string_view text(digits, static_cast<std::size_t>(digits_end - digits));
  if (text.size() <= width) {
    piece.append(width - text.size(), kBlank);
    piece.append(text);
  } else {
    piece.push_back('%');
    piece.append(text);
    piece.push_back(kBlank);
  }
  line.position = end;
  TrailingText(line, piece);
  return piece;
}

}  // namespace tallo

// Line templates: a line of text with fields that values fill, text fields
// ("\", blanks, "\") and number fields (a run of "#"). Each value yields a
// piece: the literal text before its field, the filled field and the literal
// text behind it, up to the next field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallo {

inline constexpr std::size_t kMaxTemplateLength = 255;

// The active template and the position of the next character to scan.
struct FieldTemplate {
  std::string text;
  std::size_t position = 0;
};

// Makes `text` the active template, from its first character. A text longer
// than 255 characters ends the run with error 5.
void SetTemplate(FieldTemplate& line, std::string_view text);

// The piece for a text value: the value cut or blank-padded to the field's
// width. Ends the run with error 13 when the next field is a number field,
// and with error 5 for a malformed text field or a template without fields.
std::string FormatText(FieldTemplate& line, std::string_view value);

// The piece for a number value: rounded, halves away from zero, and set at
// the right of the field; a number too wide for it stands as "%", its digits
// and a blank. Ends the run with error 13 when the next field is a text field.
std::string FormatNumber(FieldTemplate& line, double value);

}  // namespace tallo

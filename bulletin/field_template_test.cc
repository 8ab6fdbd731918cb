// The line-template formatter: templates and values, and the pieces they make.
#include "bulletin/field_template.h"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "base/failure.h"
#include "testing/failure_of.h"

namespace tallo {
namespace {

using Value = std::variant<std::string, double>;

// Feeds the values in order; the pieces, each closed by "|", and the error
// number of the call that ended the run (0 when none did).
struct Outcome {
  std::string pieces;
  int error = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome Format(std::string_view line_template, const std::vector<Value>& values) {
  Outcome outcome;
  outcome.error = testing::ErrorOf([&] {
    FieldTemplate line;
    SetTemplate(line, line_template);
    for (const Value& value : values) {
      if (const std::string* text = std::get_if<std::string>(&value)) {
        outcome.pieces += FormatText(line, *text);
      } else {
        outcome.pieces += FormatNumber(line, std::get<double>(value));
      }
      outcome.pieces += "|";
    }
  });
  return outcome;
}

void PrintTo(const Outcome& outcome, std::ostream* os) {
  *os << "pieces \"" << outcome.pieces << "\", error " << outcome.error;
}

struct FormatCase {
  std::string line_template;
  std::vector<Value> values;
  Outcome expected;
};

TEST(FieldTemplate, FillsTextFields) {
  const FormatCase cases[] = {
      {"[\\           \\]", {"DEMO.ZIP    "}, {"[DEMO.ZIP     ]|"}},     // 12 in 13
      {"[\\          \\]", {"03-14-1989"}, {"[03-14-1989  ]|"}},         // 10 in 12
      {"[\\        \\]", {"03-14-1989"}, {"[03-14-1989]|"}},             // 10 in 10
      {"[\\           \\]", {"ABCDEFGHIJKLMNO"}, {"[ABCDEFGHIJKLM]|"}},  // 15 in 13
      {"[\\ \\]", {""}, {"[   ]|"}},
      {"[\\\\]", {"xyz"}, {"[xy]|"}},
      {"From: \\          \\ To: \\        \\",
       {"03-01-1989", "12-22-1990"},
       {"From: 03-01-1989   To: |12-22-1990|"}},
      {"A\\ \\B", {"x", "y"}, {"Ax  B|Ay  B|"}},  // a second value restarts the template
      {"\\ \\", {"a", "b"}, {"a  |b  |"}},        // a template ending in its field
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(Format(c.line_template, c.values), c.expected) << c.line_template;
  }
}

TEST(FieldTemplate, FillsNumberFields) {
  const FormatCase cases[] = {
      {"<####>", {0.0}, {"<   0>|"}},
      {"<####>", {7.0}, {"<   7>|"}},
      {"<####>", {1234.0}, {"<1234>|"}},
      {"<####>", {9999.0}, {"<9999>|"}},
      {"<####>", {10000.0}, {"<%10000 >|"}},
      {"<####>", {-5.0}, {"<  -5>|"}},
      {"<####>", {-999.0}, {"<-999>|"}},
      {"<####>", {-1000.0}, {"<%-1000 >|"}},
      {"<####>", {-32768.0}, {"<%-32768 >|"}},
      {"<####>", {2.5}, {"<   3>|"}},
      {"<####>", {3.5}, {"<   4>|"}},
      {"<####>", {2.4}, {"<   2>|"}},
      {"<####>", {-2.5}, {"<  -3>|"}},
      {"<####>", {-0.4}, {"<   0>|"}},
      {"<#>", {12.0}, {"<%12 >|"}},
      {"####", {5.0, 6.0}, {"   5|   6|"}},  // a template ending in its field
      // An overflow shifts the rest of the line right, each column kept after it.
      {"| #### | \\  \\|", {10000.0, "ab"}, {"| %10000  | |ab  ||"}},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(Format(c.line_template, c.values), c.expected) << c.line_template;
  }
}

TEST(FieldTemplate, EndsTheRunOnWrongValuesAndBadTemplates) {
  const FormatCase cases[] = {
      {"a \\ \\ b", {3.0}, {"", kErrWrongValueKind}},
      {"a #### b", {"x"}, {"", kErrWrongValueKind}},
      {"\\ \\ ##", {"x", "y"}, {"x   |", kErrWrongValueKind}},  // earlier pieces stand
      {"a \\ x\\", {"x"}, {"", kErrBadArgument}},
      {"a \\   ", {"x"}, {"", kErrBadArgument}},
      {"no fields", {"x"}, {"", kErrBadArgument}},
      {"", {1.0}, {"", kErrBadArgument}},
      {std::string(256, '#'), {}, {"", kErrBadArgument}},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(Format(c.line_template, c.values), c.expected) << c.line_template;
  }
  EXPECT_EQ(Format(std::string(255, '#'), {1.0}), (Outcome{std::string(254, ' ') + "1|"}));
}

}  // namespace
}  // namespace tallo

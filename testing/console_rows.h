// What a console shows, read back by the tests a row at a time.
#pragma once

#include <string>

#include "screens/console.h"

namespace tallo::testing {

// The characters of columns `first` to `last` of a row.
inline std::string RowText(const Console& console, int row, int first = 1,
                           int last = kConsoleColumns) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text += static_cast<char>(CellAt(console, row, column).character);
  }
  return text;
}

}  // namespace tallo::testing

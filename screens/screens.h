// The start-up and closing screens of a run, drawn on the console.
#pragma once

#include <string_view>

#include "screens/console.h"

namespace tallo {

// Maker's logo, program logo, what the program does and the bulletin's name.
// Leaves the cursor at row 23 (a bulletin name of up to 68 characters) and the
// colours at bright white on black.
void ShowStartupScreen(Console& console, std::string_view bulletin_name);

// Drawn over the start-up screen: keeps rows 1-11, replaces rows 12-23 with
// the contributions notice, the postal address and the box of dial-up lines.
void ShowClosingScreen(Console& console);

}  // namespace tallo

// What the program says of its own use: the help text, the version text and
// a usage error.
#pragma once

#include <string>
#include <string_view>

namespace tallo {

inline constexpr int kUsageErrorStatus = 2;

std::string_view HelpText();

// The version text as GNU programs give it: name and version on the first
// line, then `build_version`, the copyright and the licence.
std::string VersionText(std::string_view build_version);

// Writes `text` on standard output: 0, or 1 with "tallo: write error: ..." on
// standard error when it cannot be written.
int ShowAnswer(std::string_view text);

// Writes the usage error's line and a pointer to --help on standard error;
// the usage error's status.
int ShowUsageError(const std::string& line);

}  // namespace tallo

// What the program says of its own use: the help text, the version text and
// a usage error.
#pragma once

#include <string>
#include <string_view>

#ifndef TALLO_RELEASE
#error "TALLO_RELEASE names the release; the build defines it"
#endif

namespace tallo {

inline constexpr int kUsageErrorStatus = 2;

// The release, as NEWS.md and debian/changelog name it: the same from every
// build, whatever the tree or the machine it was built from.
inline constexpr std::string_view kRelease = TALLO_RELEASE;

std::string_view HelpText();

// The version text as GNU programs give it: the name and the release on the
// first line, then the copyright and the licence.
std::string VersionText();

// Writes `text` on standard output: 0, or 1 with "tallo: write error: ..." on
// standard error when it cannot be written.
int ShowAnswer(std::string_view text);

// Writes the usage error's line and a pointer to --help on standard error;
// the usage error's status.
int ShowUsageError(const std::string& line);

}  // namespace tallo

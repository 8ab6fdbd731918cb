// The program's name, version and maker's marks, shared by the bulletin's
// title line, the screens and --version. The version is the build's project
// version, given to the compiler as TALLO_VERSION.
#pragma once

#include <string_view>

#ifndef TALLO_VERSION
#error "TALLO_VERSION names the program's version; the build defines it"
#endif

namespace tallo {

inline constexpr std::string_view kSystemName = "TALLO";
inline constexpr std::string_view kSystemVersion = TALLO_VERSION;
inline constexpr std::string_view kMakerMark = "Copyright 1991, Quillmoor Software";
inline constexpr std::string_view kMakerShortMark = "QSW1991";

// 17 blanks, name and version, 5 blanks, the maker's mark: 66 characters.
inline constexpr std::string_view kTitleLine =
    "                 TALLO " TALLO_VERSION "     Copyright 1991, Quillmoor Software";

static_assert(kTitleLine.size() == 66, "the title line is 66 characters: a version of 4");
static_assert(kTitleLine.substr(17, 5) == kSystemName);
static_assert(kTitleLine.substr(23, 4) == kSystemVersion);
static_assert(kTitleLine.ends_with(kMakerMark));
static_assert(kMakerShortMark.size() == 7);

}  // namespace tallo

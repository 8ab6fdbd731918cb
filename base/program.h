// The program's name, version and maker's marks as the bulletin's title
// line and the screens show them. The version there, 1.00, is a fixed text
// of those formats, the same in every release: the release is --version's
// (driver/usage.h).
#pragma once

#include <string_view>

namespace tallo {

inline constexpr std::string_view kSystemName = "TALLO";
inline constexpr std::string_view kSystemVersion = "1.00";
inline constexpr std::string_view kMakerMark = "Copyright 1991, Quillmoor Software";
inline constexpr std::string_view kMakerShortMark = "QSW1991";

// 17 blanks, name and version, 5 blanks, the maker's mark: 66 characters.
inline constexpr std::string_view kTitleLine =
    "                 TALLO 1.00     Copyright 1991, Quillmoor Software";

static_assert(kTitleLine.size() == 66, "the title line is 66 characters: a version of 4");
static_assert(kTitleLine.substr(17, 5) == kSystemName);
static_assert(kTitleLine.substr(23, 4) == kSystemVersion);
static_assert(kTitleLine.ends_with(kMakerMark));
static_assert(kMakerShortMark.size() == 7);

}  // namespace tallo

// The bulletin file the board shows its callers: a control line, the period
// covered, and a box-drawn table of the 30 most-downloaded files in two
// halves, its bottom border followed by the title line.
#pragma once

#include <string_view>

#include "base/file_system.h"
#include "base/text_file.h"
#include "rank/ranked_list.h"

namespace tallo {

// The bulletin's first line: two bytes for the board, no text for a reader.
inline constexpr std::string_view kBulletinControlLine = "\x02\x04";

// Writes the whole bulletin to `bulletin` from the top 30 entries of the
// ranked list and the period from `start_date` (when counting began, as the
// count file holds it: its control bytes are shown as "?") to `today`.
void WriteBulletin(FileSystem& fs, TextWriter& bulletin, const TopEntries& top,
                   std::string_view start_date, std::string_view today);

}  // namespace tallo

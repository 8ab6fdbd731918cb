// The board's web page: the bulletin's ranking as a standalone HTML5 page
// for the board's web site, each of the 30 rows with a bar in proportion to
// its count, and a chart of the downloads of the nights before.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rank/ranked_list.h"

namespace tallo {

// The downloads one night's dated log holds, under that night's date
// (MM-DD-YYYY).
struct NightDownloads {
  std::string date;
  std::int64_t downloads = 0;
};

// The most nights the chart shows: the latest ones.
inline constexpr std::size_t kChartNights = 30;

// What the page shows: the bulletin's 30 entries and its period, the
// bulletin's name, and the nights for the chart, oldest first (none: no
// chart).
struct WebPageFacts {
  const TopEntries* top = nullptr;
  std::string_view start_date;
  std::string_view today;
  std::string_view bulletin_name;
  std::span<const NightDownloads> nights;
};

// Text from the board's files as the page shows it: each byte's code page
// 437 character in UTF-8, a control byte as "?", and the characters HTML
// gives a meaning (& < > " ') as character references, so that no text
// becomes markup.
std::string PageText(std::string_view bytes);

// The whole page, in UTF-8. It loads nothing: its styles are its own, it
// holds no script, and its policy forbids every request.
std::string WebPage(const WebPageFacts& facts);

}  // namespace tallo

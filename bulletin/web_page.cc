// The web page's markup, written from fixed pieces and the escaped text of
// the ranking.
#include "bulletin/web_page.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/control_bytes.h"
#include "base/cp437.h"
#include "base/program.h"

namespace tallo {
namespace {

// The page's own styles. Bars are borders, which print and need no colour;
// the table reflows within the window's width down to a phone's.
constexpr std::string_view kStyles =
    "body{font-family:sans-serif;line-height:1.3;margin:0 auto;max-width:46rem;"
    "padding:0 .5rem;color:#000;background:#fff}"
    "h1{font-size:1.4rem;margin:.6rem 0 .2rem}"
    "p{margin:.2rem 0 .6rem}"
    "table{border-collapse:collapse;width:100%}"
    "caption{text-align:left;font-weight:bold;padding:.2rem 0}"
    "th,td{padding:.1rem .3rem;border-bottom:1px solid #999;text-align:left;"
    "vertical-align:top}"
    "th{border-bottom:2px solid #000}"
    ".n{text-align:right;font-variant-numeric:tabular-nums}"
    ".f,.d{font-family:monospace;white-space:pre}"
    ".bar{display:block;height:0;border-top:.35rem solid #333;margin:.1rem 0}"
    "figure{margin:1rem 0}"
    "figcaption{font-weight:bold;padding:.2rem 0}"
    "svg{display:block;width:100%;height:auto;max-width:34rem}"
    "svg text{font-family:sans-serif;font-size:11px}"
    "footer{font-size:.8rem;margin:1rem 0}"
    // A phone: smaller type and padding, so that the four columns fit, and
    // the chart above the table, so that the first screen shows both.
    "@media (max-width:30rem){body{font-size:.85rem;padding:0 .25rem}"
    "th,td{padding:.1rem .15rem}"
    "main{display:flex;flex-direction:column}h1{order:-3}main>p{order:-2}"
    "figure{order:-1;margin:.3rem 0}}"
    // A wide window: the chart beside the table.
    "@media (min-width:64rem){body{max-width:78rem}"
    "main{display:grid;grid-template-columns:minmax(0,1fr) minmax(0,1fr);column-gap:2rem}"
    "h1,main>p{grid-column:1/3}figure{margin:0}}"
    "@media print{body{max-width:none}.bar{border-top-color:#000}"
    "tr,figure{break-inside:avoid}}";

// A whole number as text.
std::string Whole(std::int64_t n) { return std::to_string(n); }

// The count as the bulletin shows it: rounded, halves away from zero.
std::int64_t ShownCount(float count) {
  double whole = std::round(static_cast<double>(count));
  return whole < 0 ? 0 : static_cast<std::int64_t>(whole);
}

// A field of the bulletin without the blanks that pad it.
std::string_view Trimmed(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

bool IsFiller(const RankedEntry& entry) {
  return entry.name == kFillerName && entry.date == kFillerDate;
}

// The length of the UTF-8 sequence that starts `text`, or 0 when it is not
// a whole, shortest one of a character.
std::size_t Utf8SequenceLength(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  // Overlong forms, surrogates and values past U+10FFFF.
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;
  if (lead == 0xED && byte(1) >= 0xA0) return 0;
  if (lead == 0xF0 && byte(1) < 0x90) return 0;
  if (lead == 0xF4 && byte(1) >= 0x90) return 0;
  return length;
}

void AppendEscaped(std::string& out, char c) {
  switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      out += c;
  }
}

// The bulletin's name as given on the command line: UTF-8 where it is
// that, else read as code page 437 like the board's files.
std::string NameText(std::string_view name) {
  for (std::string_view rest = name; !rest.empty();) {
    std::size_t length = Utf8SequenceLength(rest);
    if (length == 0) return PageText(name);
    rest.remove_prefix(length);
  }
  std::string out;
  for (char c : name) {
    if (IsControlByte(static_cast<unsigned char>(c))) {
      out += '?';
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

void AppendRow(std::string& page, int rank, const RankedEntry& entry, std::int64_t most) {
  page += "<tr><td class=\"n\">" + Whole(rank) + "</td>";
  if (IsFiller(entry)) {
    page += "<td class=\"f\"></td><td class=\"n\"></td><td class=\"d\"></td></tr>\n";
    return;
  }
  const std::int64_t count = ShownCount(entry.count);
  // A tenth of a percent is finer than any screen shows.
  const std::int64_t permille = most > 0 ? count * 1000 / most : 0;
  page += "<td class=\"f\">" + PageText(Trimmed(entry.name));
  page += "<span class=\"bar\" style=\"width:" + Whole(permille / 10) + "." + Whole(permille % 10) +
          "%\" aria-hidden=\"true\"></span></td>";
  page += "<td class=\"n\">" + Whole(count) + "</td>";
  page += "<td class=\"d\">" + PageText(Trimmed(entry.date)) + "</td></tr>\n";
}

// The chart's scale: a round number of downloads at or above `most`, so
// that its marks fall on whole numbers.
std::int64_t ScaleTop(std::int64_t most) {
  std::int64_t step = 1;
  while (step * 10 < most) step *= 10;
  for (std::int64_t factor : {1, 2, 5, 10}) {
    if (step * factor >= most) return std::max<std::int64_t>(step * factor, 1);
  }
  return step * 10;
}

// A chart of bars across, one a night, oldest at the top: each night's date
// at the left, its downloads at the bar's end, and the axis of downloads
// with its marks below, all as text.
void AppendChart(std::string& page, std::span<const NightDownloads> nights) {
  constexpr int kLeft = 82;    // room for the dates
  constexpr int kWidth = 250;  // the bars' room
  constexpr int kRow = 16;
  constexpr int kTop = 4;
  std::int64_t most = 0;
  for (const NightDownloads& night : nights) most = std::max(most, night.downloads);
  const std::int64_t top = ScaleTop(most);
  const int rows_end = kTop + kRow * static_cast<int>(nights.size());
  const int height = rows_end + 30;
  const int view_width = kLeft + kWidth + 50;
  page += "<figure>\n<figcaption id=\"nights\">Downloads per night, the last " +
          Whole(static_cast<std::int64_t>(nights.size())) +
          (nights.size() == 1 ? " night" : " nights") + " of dated logs</figcaption>\n";
  page += "<svg viewBox=\"0 0 " + Whole(view_width) + " " + Whole(height) +
          "\" role=\"img\" aria-labelledby=\"nights\">\n";
  int y = kTop;
  for (const NightDownloads& night : nights) {
    const std::int64_t length = night.downloads * kWidth / top;
    page += "<text x=\"" + Whole(kLeft - 6) + "\" y=\"" + Whole(y + 12) +
            "\" text-anchor=\"end\">" + PageText(night.date) + "</text>";
    page += "<rect x=\"" + Whole(kLeft) + "\" y=\"" + Whole(y + 3) + "\" width=\"" + Whole(length) +
            "\" height=\"10\" fill=\"#333\"/>";
    page += "<text x=\"" + Whole(kLeft + length + 4) + "\" y=\"" + Whole(y + 12) + "\">" +
            Whole(night.downloads) + "</text>\n";
    y += kRow;
  }
  // The axis: its line, a mark at each fifth of the scale (at each whole
  // number of a scale below 5), and the marks' numbers.
  page += "<line x1=\"" + Whole(kLeft) + "\" y1=\"" + Whole(kTop) + "\" x2=\"" + Whole(kLeft) +
          "\" y2=\"" + Whole(rows_end) + "\" stroke=\"#000\"/>";
  page += "<line x1=\"" + Whole(kLeft) + "\" y1=\"" + Whole(rows_end) + "\" x2=\"" +
          Whole(kLeft + kWidth) + "\" y2=\"" + Whole(rows_end) + "\" stroke=\"#000\"/>\n";
  const int marks = top < 5 ? static_cast<int>(top) : 5;
  for (int mark = 0; mark <= marks; ++mark) {
    const int x = kLeft + kWidth * mark / marks;
    page += "<line x1=\"" + Whole(x) + "\" y1=\"" + Whole(rows_end) + "\" x2=\"" + Whole(x) +
            "\" y2=\"" + Whole(rows_end + 4) + "\" stroke=\"#000\"/>";
    page += "<text x=\"" + Whole(x) + "\" y=\"" + Whole(rows_end + 16) +
            "\" text-anchor=\"middle\">" + Whole(top * mark / marks) + "</text>\n";
  }
  page += "<text x=\"" + Whole(kLeft + kWidth / 2) + "\" y=\"" + Whole(rows_end + 28) +
          "\" text-anchor=\"middle\">downloads</text>\n";
  page += "</svg>\n</figure>\n";
}

}  // namespace

std::string PageText(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControlByte(byte)) {
      out += '?';
    } else if (byte < 0x80) {
      AppendEscaped(out, c);
    } else {
      out += Cp437ToUtf8(byte);
    }
  }
  return out;
}

std::string WebPage(const WebPageFacts& facts) {
  const TopEntries& top = *facts.top;
  // The period as the bulletin's fields hold it: the start date cut to 12
  // bytes, today's to 10.
  const std::string from = PageText(Trimmed(facts.start_date.substr(0, 12)));
  const std::string to = PageText(Trimmed(facts.today.substr(0, 10)));
  const std::string bulletin = NameText(facts.bulletin_name);
  std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n";
  page += "<title>Top 30 downloads: the board's bulletin " + bulletin + "</title>\n";
  page += "<style>" + std::string(kStyles) + "</style>\n</head>\n<body>\n<main>\n";
  page += "<h1>Top 30 downloads</h1>\n";
  page += "<p>From: " + from + " To: " + to + "</p>\n";
  page +=
      "<table>\n<caption>The 30 most downloaded files, from " + from + " to " + to + "</caption>\n";
  page +=
      "<thead><tr><th scope=\"col\" class=\"n\">Rank</th><th scope=\"col\">File</th>"
      "<th scope=\"col\" class=\"n\">Downloads</th><th scope=\"col\">Last counted</th></tr>"
      "</thead>\n<tbody>\n";
  std::int64_t most = 0;
  for (const RankedEntry& entry : top) {
    if (!IsFiller(entry)) most = std::max(most, ShownCount(entry.count));
  }
  for (std::size_t i = 0; i < top.size(); ++i) {
    AppendRow(page, static_cast<int>(i) + 1, top[i], most);
  }
  page += "</tbody>\n</table>\n";
  if (!facts.nights.empty()) {
    const std::size_t shown = std::min(facts.nights.size(), kChartNights);
    AppendChart(page, facts.nights.subspan(facts.nights.size() - shown));
  }
  page += "</main>\n<footer>The bulletin " + bulletin + " as a web page. " +
          PageText(Trimmed(kTitleLine.substr(kTitleLine.find_first_not_of(' ')))) +
          "</footer>\n</body>\n</html>\n";
  return page;
}

}  // namespace tallo

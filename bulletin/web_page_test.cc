// The web page: text from the board's files never becomes markup, the rows
// are the ranking's in order with bars in proportion, and the chart shows
// the latest nights.
#include "bulletin/web_page.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "testing/ranking_rows.h"

namespace tallo {
namespace {

TEST(PageText, NoByteBecomesMarkupAndEachShowsItsCharacter) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"<script>", "&lt;script&gt;"},
      {"\"onload=", "&quot;onload="},
      {"&amp;", "&amp;amp;"},
      {"<", "&lt;"},
      {"it's", "it&#39;s"},
      {"\x1B[2J\x7F", "?[2J?"},
      {"\x81\xE1\xDB", "\xC3\xBC\xC3\x9F\xE2\x96\x88"},  // u-umlaut, sharp s, full block
  };
  for (const Case& c : cases) EXPECT_EQ(PageText(c.bytes), c.shown) << c.bytes;
  // Every byte alone: a control byte is "?", the five characters of markup
  // are references, and every other byte its code page 437 character.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string shown = PageText(std::string(1, static_cast<char>(byte)));
    if (byte < 0x20 || byte == 0x7F) {
      EXPECT_EQ(shown, "?") << byte;
    } else if (std::string("&<>\"'").find(static_cast<char>(byte)) != std::string::npos) {
      EXPECT_TRUE(shown.starts_with('&') && shown.ends_with(';')) << byte;
    } else {
      EXPECT_EQ(shown, Cp437ToUtf8(static_cast<std::uint8_t>(byte))) << byte;
    }
  }
}

TopEntries Ranking(int files) {
  TopEntries top;
  for (int i = 0; i < static_cast<int>(top.size()); ++i) {
    if (i < files) {
      top[i] = {static_cast<float>(1000 - 10 * i), "FILE" + std::to_string(i) + ".ZIP",
                "01-0" + std::to_string(i % 9 + 1) + "-1991"};
    } else {
      top[i] = {0, std::string(kFillerName), std::string(kFillerDate)};
    }
  }
  return top;
}

TEST(WebPage, ThirtyRowsInRankOrderWithBarsInProportionAndEmptyFillers) {
  const TopEntries top = Ranking(20);
  WebPageFacts facts{&top, "03-01-1989", "04-15-1991", "Tallo.txt", {}};
  const std::string page = WebPage(facts);
  const std::vector<testing::RankingRow> rows = testing::PageRows(page);
  ASSERT_EQ(rows.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].rank, std::to_string(i + 1));
    if (i < 20) {
      EXPECT_EQ(rows[i].name, top[i].name);
      EXPECT_EQ(rows[i].count, std::to_string(1000 - 10 * i));
      EXPECT_EQ(rows[i].date, top[i].date);
      // Permille of the first row's count, shown to a tenth of a percent.
      const int permille = (1000 - 10 * i) * 1000 / 1000;
      EXPECT_EQ(rows[i].bar, std::to_string(permille / 10) + "." + std::to_string(permille % 10));
    } else {
      EXPECT_EQ(rows[i].name + rows[i].count + rows[i].date + rows[i].bar, "");
    }
  }
  EXPECT_NE(page.find("<p>From: 03-01-1989 To: 04-15-1991</p>"), std::string::npos);
  EXPECT_NE(page.find("<title>Top 30 downloads: the board's bulletin Tallo.txt</title>"),
            std::string::npos);
  EXPECT_EQ(page.find("<figure>"), std::string::npos) << "a chart without nights";
  // For a phone, a text browser and a screen reader: the viewport, and a
  // table with its caption and a header cell for each column.
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            std::string::npos);
  EXPECT_NE(page.find("<caption>The 30 most downloaded files, from 03-01-1989 to 04-15-1991"),
            std::string::npos);
  int header_cells = 0;
  for (std::size_t at = 0; (at = page.find("<th scope=\"col\"", at)) != std::string::npos; ++at) {
    ++header_cells;
  }
  EXPECT_EQ(header_cells, 4);
}

// Every tag of a page whose every name and date is hostile is one of the
// page's own, and no attribute holds text from the board.
TEST(WebPage, HostileNamesAndDatesStayTextAndTheTagsAreThePagesOwn) {
  TopEntries top = Ranking(30);
  const std::string hostile[] = {"<script>x</s", "\"onload=a' >",     "&amp;<!--", "<",
                                 "</table>",     "\x1B\x01\xFF\x80<a"};
  for (std::size_t i = 0; i < top.size(); ++i) {
    top[i].name = hostile[i % std::size(hostile)];
    top[i].date = hostile[(i + 1) % std::size(hostile)];
  }
  const std::vector<NightDownloads> nights = {{"<b>", 3}, {"01-02-1991", 0}};
  WebPageFacts facts{&top, "<i>\x07\"", "04-15-1991", "<x>.txt", nights};
  const std::string page = WebPage(facts);
  const std::set<std::string> own = {
      "!DOCTYPE", "html",       "head",    "meta",  "title", "style", "body",  "main", "h1",
      "p",        "table",      "caption", "thead", "tbody", "tr",    "th",    "td",   "span",
      "figure",   "figcaption", "svg",     "text",  "rect",  "line",  "footer"};
  const std::regex tag("<(/?)([^ >/]+)");
  for (std::sregex_iterator it(page.begin(), page.end(), tag), end; it != end; ++it) {
    EXPECT_TRUE(own.count((*it)[2])) << "a tag made from text: " << (*it)[0];
  }
  // Attributes: each value one of the page's own shapes.
  const std::regex attribute(" ([a-z-]+)=\"([^\"]*)\"");
  const std::regex own_value("[-a-zA-Z0-9 .:;%#=,'()/_]*|width=device-width, initial-scale=1");
  for (std::sregex_iterator it(page.begin(), page.end(), attribute), end; it != end; ++it) {
    EXPECT_TRUE(std::regex_match((*it)[2].str(), own_value)) << (*it)[0];
  }
  EXPECT_EQ(testing::PageRows(page).size(), 30u);
  EXPECT_NE(page.find("<td class=\"f\">&lt;script&gt;x&lt;/s<span"), std::string::npos);
  EXPECT_NE(page.find("<p>From: &lt;i&gt;?&quot; To: 04-15-1991</p>"), std::string::npos);
}

TEST(WebPage, TheChartShowsTheLatestThirtyNightsWithTheirNumbersAndAnAxis) {
  const TopEntries top = Ranking(30);
  std::vector<NightDownloads> nights;
  for (int i = 0; i < 40; ++i) {
    nights.push_back({"night" + std::to_string(i), i == 39 ? 180 : i});
  }
  WebPageFacts facts{&top, "03-01-1989", "04-15-1991", "Tallo.txt", nights};
  const std::string page = WebPage(facts);
  EXPECT_NE(page.find("the last 30 nights"), std::string::npos);
  EXPECT_EQ(page.find(">night9<"), std::string::npos) << "a night older than the 30";
  for (int i = 10; i < 40; ++i) {
    EXPECT_NE(page.find(">night" + std::to_string(i) + "<"), std::string::npos) << i;
  }
  // Each night's number at its bar's end, the longest bar 180 of a scale
  // to 200, and the axis marked at each fifth.
  EXPECT_NE(page.find(">180</text>"), std::string::npos);
  EXPECT_NE(page.find("width=\"225\""), std::string::npos);
  for (const char* mark : {">0<", ">40<", ">80<", ">120<", ">160<", ">200<"}) {
    EXPECT_NE(page.find(std::string(mark) + "/text>"), std::string::npos) << mark;
  }
  // A scale below 5 is marked at each whole number, each once.
  const std::vector<NightDownloads> few = {{"a", 1}, {"b", 2}};
  facts.nights = few;
  const std::string small = WebPage(facts);
  for (const char* mark : {">0</text>", ">1</text>", ">2</text>"}) {
    const std::size_t first = small.find(std::string("middle\"") + mark);
    EXPECT_NE(first, std::string::npos) << mark;
    EXPECT_EQ(small.find(std::string("middle\"") + mark, first + 1), std::string::npos) << mark;
  }
}

}  // namespace
}  // namespace tallo

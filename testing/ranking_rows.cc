// Reading the rows back: the page's by its fixed markup, the bulletin's by
// its fields in order, so that a wide count or a box byte in a name moves
// nothing.
#include "testing/ranking_rows.h"

#include <algorithm>
#include <regex>
#include <string_view>

namespace tallo::testing {
namespace {

std::string Trimmed(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? "" : std::string(text.substr(0, end + 1));
}

// One half of a row from `at`, just past its rank's bar: " ", the name's 13
// columns, " ", the count (4 columns, or "%", its digits and a blank), two
// blanks and the date's 12 columns, `at` its first blank. Leaves `at` on
// the half's closing bar.
RankingRow Half(const std::string& line, std::size_t& at, std::string rank) {
  RankingRow row;
  row.rank = Trimmed(rank.substr(rank.find_first_not_of(' ')));
  row.name = Trimmed(std::string_view(line).substr(at + 1, 13));
  at += 15;
  if (line[at] == '%') {
    std::size_t end = line.find(' ', at);
    row.count = line.substr(at + 1, end - at - 1);
    at = end + 1;
  } else {
    const std::string count = line.substr(at, 4);
    row.count = count.substr(std::min(count.find_first_not_of(' '), count.size()));
    at += 4;
  }
  row.date = Trimmed(std::string_view(line).substr(at + 2, 12));
  at += 14;
  return row;
}

}  // namespace

std::vector<RankingRow> PageRows(const std::string& page) {
  std::vector<RankingRow> rows;
  const std::regex row(
      "<tr><td class=\"n\">([0-9]+)</td><td class=\"f\">([^<]*)(?:<span class=\"bar\" "
      "style=\"width:([0-9.]+)%\" aria-hidden=\"true\"></span>)?</td><td "
      "class=\"n\">([0-9]*)</td><td class=\"d\">([^<]*)</td></tr>");
  for (std::sregex_iterator it(page.begin(), page.end(), row), end; it != end; ++it) {
    rows.push_back({(*it)[1], (*it)[2], (*it)[4], (*it)[5], (*it)[3]});
  }
  return rows;
}

BulletinRanking BulletinRows(const std::string& bulletin) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bulletin.size();) {
    std::size_t end = bulletin.find("\r\n", at);
    if (end == std::string::npos) end = bulletin.size();
    lines.push_back(bulletin.substr(at, end - at));
    at = end + 2;
  }
  BulletinRanking ranking;
  if (lines.size() < 21) return ranking;
  // "From: ", 12 columns, 47 blanks, "To: ", 10 columns.
  ranking.from = Trimmed(std::string_view(lines[1]).substr(6, 12));
  ranking.to = Trimmed(std::string_view(lines[1]).substr(69, 10));
  std::vector<RankingRow> left, right;
  for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Separators begin with their own corner, rows with the double bar.
    if (line.empty() || line[0] != '\xBA') continue;
    std::size_t at = 6;
    left.push_back(Half(line, at, line.substr(1, 4)));
    const std::string rank = line.substr(at + 1, 4);
    at += 6;  // the bar, the rank's four columns and the bar
    right.push_back(Half(line, at, rank));
  }
  ranking.rows = left;
  ranking.rows.insert(ranking.rows.end(), right.begin(), right.end());
  return ranking;
}

}  // namespace tallo::testing

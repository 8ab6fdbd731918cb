// The ranking's rows as the bulletin and the web page show them, read back
// for tests that hold the two against each other.
#pragma once

#include <string>
#include <vector>

namespace tallo::testing {

// One row: the rank, the name, the count and the date, as text of the page
// (UTF-8, with character references) or bytes of the bulletin's fields
// without the blanks that pad them; `bar` the page's bar width ("" where it
// draws none, and in the bulletin).
struct RankingRow {
  std::string rank, name, count, date, bar;
};

// The table rows of a page as the page writer writes them.
std::vector<RankingRow> PageRows(const std::string& page);

// The bulletin's 30 rows in rank order, and its period's two dates.
struct BulletinRanking {
  std::vector<RankingRow> rows;
  std::string from, to;
};
BulletinRanking BulletinRows(const std::string& bulletin);

}  // namespace tallo::testing

// Ranking the count file's records: by count as a number, highest first,
// then by name and date bytes, whatever order the records stand in.
#include "rank/rank_keys.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/test_records.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::CountRecords;

struct Ranked {
  int count;
  std::string name;
  std::string date;
  bool operator==(const Ranked&) const = default;
};

void PrintTo(const Ranked& r, std::ostream* os) {
  *os << r.count << " \"" << r.name << "\" \"" << r.date << "\"";
}

Ranked R(int count, std::string name, std::string date = "05-06-1990") {
  name.resize(kNameWidth, ' ');
  return {count, std::move(name), std::move(date)};
}

std::string Record(const Ranked& r) { return CountRecordBytes(r.count, r.name, r.date); }

// Loads and sorts the keys of these records; the keys in rank order.
std::vector<Ranked> RankOf(const std::vector<Ranked>& records) {
  std::vector<std::string> bytes;
  for (const Ranked& r : records) bytes.push_back(Record(r));
  std::vector<RankKey> keys = LoadRankKeys(CountRecords(bytes));
  SortRankKeys(keys);
  std::vector<Ranked> ranked;
  for (const RankKey& key : keys) {
    ranked.push_back({RankCount(key), std::string(RankName(key)), std::string(RankDate(key))});
  }
  return ranked;
}

TEST(RankKeys, OrdersByCountThenNameThenDate) {
  struct Case {
    const char* what;
    std::vector<Ranked> records;
    std::vector<Ranked> ranked;
  };
  const Case cases[] = {
      {"only the header record", {}, {}},
      {"one file", {R(4, "ONE.ZIP")}, {R(4, "ONE.ZIP")}},
      {"equal counts by name",
       {R(7, "B.ZIP"), R(7, "A.ZIP"), R(3, "Z.ZIP")},
       {R(7, "A.ZIP"), R(7, "B.ZIP"), R(3, "Z.ZIP")}},
      {"counts as numbers, around 255/256 and below 0",
       {R(255, "C"), R(256, "D"), R(1, "E"), R(300, "F"), R(44, "G"), R(0, "H"), R(-1, "I"),
        R(-32768, "J"), R(32767, "K"), R(254, "L")},
       {R(32767, "K"), R(300, "F"), R(256, "D"), R(255, "C"), R(254, "L"), R(44, "G"), R(1, "E"),
        R(0, "H"), R(-1, "I"), R(-32768, "J")}},
      {"a blank orders before a full stop",
       {R(2, "AB.ZIP"), R(2, "AB")},
       {R(2, "AB"), R(2, "AB.ZIP")}},
      {"name bytes as unsigned",
       {R(2,
          "\x81"
          "BC"),
        R(2, "ZZZ")},
       {R(2, "ZZZ"), R(2,
                       "\x81"
                       "BC")}},
      {"equal names by date bytes",
       {R(5, "X", "03-02-1989"), R(5, "X", "01-05-1990"), R(5, "X", "01-05-1990")},
       {R(5, "X", "01-05-1990"), R(5, "X", "01-05-1990"), R(5, "X", "03-02-1989")}},
      {"equal names by the last bytes of the date",
       {R(5, "Y", "01-06-1989"), R(5, "Y", "01-05-1990"), R(5, "Y", "01-05-1989")},
       {R(5, "Y", "01-05-1989"), R(5, "Y", "01-05-1990"), R(5, "Y", "01-06-1989")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RankOf(c.records), c.ranked) << c.what;
  }
}

// Keys standing in rank order already, or in its reverse, are where a sort
// that nests once per key runs out of stack.
TEST(RankKeys, SortsKeysAlreadyInOrderOrReversed) {
  constexpr int kFiles = 200'000;
  std::vector<Ranked> in_order;
  for (int i = 0; i < kFiles; ++i) {
    char name[13];
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    in_order.push_back(R(32767 - i / 8, name));
  }
  std::vector<Ranked> reversed(in_order.rbegin(), in_order.rend());
  EXPECT_TRUE(RankOf(in_order) == in_order);
  EXPECT_TRUE(RankOf(reversed) == in_order);
}

}  // namespace
}  // namespace tallo

// The name index: each name found at its first record, through growth and
// through a run of slots that wraps round the table's end; and its keyed
// hash, under which names crowded by one seed spread out under another.
#include "store/name_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <set>
#include <string>
#include <vector>

#include "store/name_hash.h"
#include "testing/test_records.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::CountRecords;

constexpr RandomSeed kSeed{0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};

FileKey Key(const std::string& name) {
  FileKey key;
  key.fill(' ');
  std::copy(name.begin(), name.end(), key.begin());
  return key;
}

std::string NumberedName(int n) { return "F" + std::to_string(n) + ".ZIP"; }

// The first `count` numbered names whose slot among `slots` is `slot` under
// `seed`.
std::vector<std::string> NamesInSlot(const RandomSeed& seed, std::uint64_t slots,
                                     std::uint64_t slot, int count) {
  std::vector<std::string> names;
  for (int n = 0; static_cast<int>(names.size()) < count; ++n) {
    std::uint64_t hash = HashName(Key(NumberedName(n)).data(), NameHashKeyOf(seed));
    if (NameSlot(hash, std::countr_zero(slots)) == slot) {
      names.push_back(NumberedName(n));
    }
  }
  return names;
}

TEST(NameIndex, FindsEachNameAtItsFirstRecordAndNoOther) {
  std::vector<std::string> many;
  for (int n = 0; n < 2000; ++n) many.push_back(NumberedName(n));  // past two growths
  // Forty names in the last of the first table's 1024 slots: their run of
  // slots wraps round to the start, and an absent name of the same slot walks
  // all of it.
  std::vector<std::string> wrapping = NamesInSlot(kSeed, 1024, 1023, 41);
  std::string absent_in_wrap = wrapping.back();
  wrapping.pop_back();
  const struct {
    const char* what;
    std::vector<std::string> names;  // records 2 on
    std::string absent;
  } cases[] = {
      {"one name", {"A.ZIP"}, "B.ZIP"},
      {"names one byte apart",
       {"FILE0001.ZIP", "FILE0002.ZIP", "FILE0001.ZIQ", "GILE0001.ZIP"},
       "FILE0001.ZI"},
      {"a name held twice", {"TWICE.ZIP", "OTHER.ZIP", "TWICE.ZIP", "OTHER.ZIP"}, "THRICE.ZIP"},
      {"two thousand names", many, "F2000.ZIP"},
      {"a run of slots round the end", wrapping, absent_in_wrap},
  };
  for (const auto& c : cases) {
    std::vector<std::string> file_records;
    for (const std::string& name : c.names) {
      file_records.push_back(CountRecordBytes(1, name, "03-01-1989"));
    }
    std::vector<std::uint8_t> records = CountRecords(file_records);
    for (bool reserved : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (reserved ? ", reserved" : ", grown"));
      NameIndex index(kSeed);
      if (reserved) index.Reserve(records, c.names.size());
      for (std::size_t k = 0; k < c.names.size(); ++k) {
        index.Add(records, static_cast<std::uint32_t>(k + kFirstFileRecord));
      }
      for (std::size_t k = 0; k < c.names.size(); ++k) {
        auto first = std::find(c.names.begin(), c.names.end(), c.names[k]) - c.names.begin();
        EXPECT_EQ(index.Find(records, Key(c.names[k]).data()), first + kFirstFileRecord)
            << c.names[k];
      }
      EXPECT_EQ(index.Find(records, Key(c.absent).data()), 0u);
      index.Clear();
      EXPECT_EQ(index.Find(records, Key(c.names[0]).data()), 0u);
    }
  }
}

// Two names that differ in one of their 12 bytes alone, in one slot of the
// first table: each found at its own record, for every byte of the name.
TEST(NameIndex, TellsApartNamesThatShareASlotAndAllButOneByte) {
  for (std::size_t at = 0; at < kNameWidth; ++at) {
    SCOPED_TRACE("byte " + std::to_string(at));
    // A seed under which the name with 'A' and one with another byte there
    // share a slot of 1024.
    std::string first = "ABCDEFGH.ZIP", second;
    first[at] = 'A';
    RandomSeed seed{};
    for (std::uint64_t k = 1; second.empty() && k < 100'000; ++k) {
      seed = RandomSeed{k, ~k};
      NameHashKey key = NameHashKeyOf(seed);
      std::size_t slot = NameSlot(HashName(Key(first).data(), key), 10);
      for (int byte = 'B'; byte <= 'Z' && second.empty(); ++byte) {
        std::string other = first;
        other[at] = static_cast<char>(byte);
        if (NameSlot(HashName(Key(other).data(), key), 10) == slot) second = other;
      }
    }
    ASSERT_FALSE(second.empty());
    std::vector<std::uint8_t> records = CountRecords(
        {CountRecordBytes(1, first, "03-01-1989"), CountRecordBytes(1, second, "03-01-1989")});
    NameIndex index(seed);
    index.Add(records, kFirstFileRecord);
    index.Add(records, kFirstFileRecord + 1);
    EXPECT_EQ(index.Find(records, Key(first).data()), kFirstFileRecord);
    EXPECT_EQ(index.Find(records, Key(second).data()), kFirstFileRecord + 1);
  }
}

TEST(NameHash, NamesCrowdedUnderOneSeedSpreadUnderAnother) {
  // Sixty-four names in one slot of 4096 under the seed of zero, as a log
  // could be crafted against a hash whose key is known.
  std::vector<std::string> crowded = NamesInSlot(RandomSeed{}, 4096, 0, 64);
  std::set<std::uint64_t> slots;
  for (const std::string& name : crowded) {
    slots.insert(NameSlot(HashName(Key(name).data(), NameHashKeyOf(kSeed)), 12));
  }
  // Sixty-four slots drawn at random among 4096 leave about one pair shared.
  EXPECT_GE(slots.size(), 60u);
}

TEST(NameIndex, TakesAFreshSeedForEachIndex) {
  NameIndex first;
  NameIndex second;
  EXPECT_NE(first.seed(), second.seed());
  EXPECT_NE(first.seed(), RandomSeed{});
}

}  // namespace
}  // namespace tallo

// Makes the inputs of the benchmark, deterministic for a seed: a caller log of
// 80-byte records (78 characters and CR LF), about one record in twenty a
// download of a file drawn from a Zipf law over the file base, in mixed
// letter case; or a count file of many counted files with the same records as
// text lines for sort(1); or a log of many distinct names downloaded once
// each, ordinary names or names chosen to collide in a name index whose hash
// is known (the index's former fixed hash, or today's keyed hash under a
// seed of zero).
//
//   tallo_generate_board log RECORDS SEED OUT
//   tallo_generate_board counts FILES SEED OUT_COUNT_FILE OUT_TEXT_LINES
//   tallo_generate_board names NAMES SEED OUT
//   tallo_generate_board crafted NAMES SEED OUT
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/random_seed.h"
#include "base/split_mix.h"
#include "store/name_hash.h"

namespace {

constexpr int kFileBase = 20000;

struct Random {
  tallo::SplitMix64 bits;
  std::uint64_t Next() { return bits.Next(); }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
};

const char* const kExtensions[] = {"zip", "arc", "lzh", "txt", "exe", "gif", "arj", "zoo"};
const char* const kCallers[] = {"Ada Marlowe",    "Bert Quince",      "Cora Lindqvist",
                                "Dex Harrow",     "Edna Fairweather", "Fitz Ogilvy",
                                "Gus Pennyworth", "Hal Brightmoor"};
const char* const kDoors[] = {"Inkwell Odyssey", "Nibton Nights", "Quill Raiders", "Blotter Bingo"};

// A name of 8.3 shape: one to eight letters and digits, a full stop, an extension.
std::string FileName(Random& random) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  int length = 1 + random.Below(8);
  std::string name;
  for (int i = 0; i < length; ++i) name += kChars[random.Below(i == 0 ? 26 : 36)];
  return name + "." + kExtensions[random.Below(8)];
}

std::string InCase(std::string name, int style) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    char& c = name[i];
    bool upper = style == 1 || (style == 2 && i == 0);
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return name;
}

void PutRecord(std::FILE* out, std::string text) {
  text.resize(78, ' ');
  text += "\r\n";
  std::fwrite(text.data(), 1, text.size(), out);
}

int WriteLog(long long records, std::uint64_t seed, const char* path) {
  Random random{seed};
  std::vector<std::string> names;
  for (int i = 0; i < kFileBase; ++i) names.push_back(FileName(random));
  std::vector<double> cdf(kFileBase);
  double sum = 0;
  for (int i = 0; i < kFileBase; ++i) cdf[i] = (sum += 1.0 / (i + 1));
  for (double& c : cdf) c /= sum;
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return 1;
  char time[32];
  for (long long r = 0; r < records; ++r) {
    int minute = static_cast<int>((r * 1440 / 2000) % 1440);
    std::snprintf(time, sizeof time, "%02d%02d ", minute / 60, minute % 60);
    const char* caller = kCallers[random.Below(8)];
    int kind = random.Below(20);
    std::string text = time;
    if (kind == 0) {
      int file = static_cast<int>(std::lower_bound(cdf.begin(), cdf.end(), random.Uniform()) -
                                  cdf.begin());
      file = std::min(file, kFileBase - 1);
      text += "File [" + InCase(names[file], random.Below(3)) + "] downloaded by " + caller;
    } else if (kind < 6) {
      text += std::string("Logon: ") + caller + ", node " + std::to_string(1 + random.Below(4));
    } else if (kind < 12) {
      text += "Message " + std::to_string(random.Below(5000)) + " read in Main Board";
    } else if (kind < 15) {
      text += std::string("Door: ") + kDoors[random.Below(4)] + ", " +
              std::to_string(1 + random.Below(60)) + " minutes";
    } else if (kind == 15) {
      text += "File [" + FileName(random) + "] uploaded by " + caller;
    } else {
      text += std::string("Logoff: ") + caller;
    }
    PutRecord(out, text);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

// The name index's hash before it was keyed: fixed, so that names could be
// chosen ahead of a run to collide in it.
std::uint64_t FixedNameHash(const std::uint8_t* name) {
  std::uint64_t a;
  std::uint32_t b;
  std::memcpy(&a, name, 8);
  std::memcpy(&b, name + 8, 4);
  std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

// A crafted name falls in the first 1/32 of the slots of a table of 2^19
// slots (the size the index reaches for 160,000 names), under both known
// hashes: the old fixed one, and the keyed one with the keys of a zero seed.
// The names pile up in one run of slots, and every look-up and insertion
// walks it, unless the keys are secret.
constexpr int kTableBits = 19;
constexpr std::uint64_t kTableMask = (std::uint64_t{1} << kTableBits) - 1;
constexpr std::uint64_t kCrowdedSlots = std::uint64_t{1} << 14;
const tallo::NameHashKey kKnownKey = tallo::NameHashKeyOf(tallo::RandomSeed{});

bool CollidesUnderKnownHashes(const std::uint8_t* key) {
  return (FixedNameHash(key) & kTableMask) < kCrowdedSlots &&
         tallo::NameSlot(tallo::HashName(key, kKnownKey), kTableBits) < kCrowdedSlots;
}

// Distinct 8.3 names as the index keys them: "F", seven base-36 digits
// counted up from a start drawn from the seed, and an extension.
class NameCounter {
 public:
  explicit NameCounter(Random& random) {
    std::memcpy(key_, "F0000000.ZIP", 12);
    for (int i = 1; i < 8; ++i) {
      digits_[i] = random.Below(18);  // the lower half of each digit: room to count up
      key_[i] = static_cast<std::uint8_t>(kDigits[digits_[i]]);
    }
  }
  const std::uint8_t* key() const { return key_; }
  void Next() {
    for (int i = 7; i >= 1; --i) {
      if (++digits_[i] < 36) {
        key_[i] = static_cast<std::uint8_t>(kDigits[digits_[i]]);
        return;
      }
      digits_[i] = 0;
      key_[i] = '0';
    }
  }

 private:
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::uint8_t key_[12];
  int digits_[8] = {};
};

int WriteNamesLog(long long names, std::uint64_t seed, bool crafted, const char* path) {
  Random random{seed};
  NameCounter counter(random);
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return 1;
  for (long long n = 0; n < names; ++n, counter.Next()) {
    if (crafted) {
      while (!CollidesUnderKnownHashes(counter.key())) counter.Next();
    }
    std::string name(reinterpret_cast<const char*>(counter.key()), 12);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    PutRecord(out, "0930 File [" + InCase(name, random.Below(3)) + "] downloaded by " +
                       kCallers[random.Below(8)]);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

int WriteCounts(long long files, std::uint64_t seed, const char* count_path,
                const char* lines_path) {
  Random random{seed};
  std::FILE* counts = std::fopen(count_path, "wb");
  std::FILE* lines = std::fopen(lines_path, "wb");
  if (counts == nullptr || lines == nullptr) return 1;
  auto put_record = [&](int count, const std::string& name, const std::string& date) {
    unsigned char record[26];
    record[0] = static_cast<unsigned char>(count & 0xFF);
    record[1] = static_cast<unsigned char>(count >> 8);
    std::string padded = name;
    padded.resize(12, ' ');
    std::memcpy(record + 2, padded.data(), 12);
    std::memcpy(record + 14, date.data(), 10);
    record[24] = record[25] = 0;
    std::fwrite(record, 1, 26, counts);
  };
  put_record(1, "tallo.$$$", "01-01-1990");
  for (long long i = 0; i < files; ++i) {
    // Names unique by construction: the index in base 36 behind a letter.
    std::string name = "f";
    for (long long v = i; v > 0 || name.size() == 1; v /= 36) {
      name += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36];
      if (v == 0) break;
    }
    name = name.substr(0, 8) + "." + std::string(kExtensions[random.Below(8)]).substr(0, 3);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int count = std::min(32767, static_cast<int>(std::floor(1.0 / (random.Uniform() + 1e-5))));
    char date[40];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", 1 + random.Below(12), 1 + random.Below(28),
                  1990 + random.Below(30));
    put_record(count, name, date);
    std::fprintf(lines, "%d %s %s\n", count, name.c_str(), date);
  }
  bool ok = std::fclose(counts) == 0;
  return std::fclose(lines) == 0 && ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "log") == 0) {
    return WriteLog(std::atoll(argv[2]), std::strtoull(argv[3], nullptr, 10), argv[4]);
  }
  if (argc == 5 && (std::strcmp(argv[1], "names") == 0 || std::strcmp(argv[1], "crafted") == 0)) {
    return WriteNamesLog(std::atoll(argv[2]), std::strtoull(argv[3], nullptr, 10),
                         std::strcmp(argv[1], "crafted") == 0, argv[4]);
  }
  if (argc == 6 && std::strcmp(argv[1], "counts") == 0) {
    return WriteCounts(std::atoll(argv[2]), std::strtoull(argv[3], nullptr, 10), argv[4], argv[5]);
  }
  std::fputs(
      "usage: tallo_generate_board log RECORDS SEED OUT\n"
      "       tallo_generate_board counts FILES SEED COUNT_FILE TEXT_LINES\n"
      "       tallo_generate_board names NAMES SEED OUT\n"
      "       tallo_generate_board crafted NAMES SEED OUT\n",
      stderr);
  return 2;
}

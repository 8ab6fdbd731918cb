// The program's file names, splitting paths and matching file names without
// regard to letter case.
#include "base/file_names.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/failure.h"

namespace tallo {
namespace {

// Builds and recognises file names by position and length, and resolves wanted names against a
// directory listing. The dated-log checks share one parser that settles length, dash and calendar
// date; their callers then differ only in how strictly they compare the log's own name. The two
// lookups sort what they list, so their results do not depend on the order the file system gives.
// Nothing is kept between calls, and a directory that fails to list ends the run through the
// failure helpers.
constexpr std::size_t kDateDigits = 8;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects digits only, which IsCalendarDate checks before calling. It passes at most four of them,
// so the int cannot overflow: "2026" builds up as 2, 20, 202, 2026.
int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// The date part of `entry`, "<a spelling of live_entry>-YYYYMMDD" with a
// calendar date; empty for any other name.
std::string_view DatePart(std::string_view entry, std::string_view live_entry) {
  // The length is compared first, so that the dash lookup and the substr below stay within
  // `entry`. The name before the dash is not compared here; each caller does that in its own way.
  if (entry.size() != live_entry.size() + 1 + kDateDigits || entry[live_entry.size()] != '-') {
    return {};
  }
  std::string_view date = entry.substr(live_entry.size() + 1);
  return IsCalendarDate(date) ? date : std::string_view();
}

}  // namespace

std::string NewFileName(std::string_view digits, std::string_view suffix) {
  return std::string(kNewFilePrefix) + "-" + std::string(digits) + std::string(suffix);
}

bool IsNewFileName(std::string_view entry) {
  const std::string_view prefix = kNewFilePrefix;
  // substr stops at the end of a short `entry`, which then differs in length from the prefix and
  // does not match.
  return SameIgnoringCase(entry.substr(0, prefix.size()), prefix);
}

bool IsNewFileOfShape(std::string_view entry, std::string_view suffix) {
  const std::string head = std::string(kNewFilePrefix) + "-";
  // With the total length fixed, every slice below is in range; for ".lck" it is 11 + 12 + 4 = 27
  // characters.
  if (entry.size() != head.size() + kNewFileDigits + suffix.size()) return false;
  std::string_view digits = entry.substr(head.size(), kNewFileDigits);
  return SameIgnoringCase(entry.substr(0, head.size()), head) &&
         std::all_of(digits.begin(), digits.end(), IsHexDigit) &&
         SameIgnoringCase(entry.substr(head.size() + kNewFileDigits), suffix);
}

std::string DatedLogName(std::string_view entry, std::string_view today) {
  return std::string(entry) + "-" + NightDate(today);
}

// Needs the full ten characters, since the parts are taken by position: "12-24-2026" gives "2026",
// then "12", then "24".
std::string NightDate(std::string_view today) {
  // MM-DD-YYYY
  std::string date(today.substr(6, 4));
  date += today.substr(0, 2);
  date += today.substr(3, 2);
  return date;
}

std::string_view DateInDatedName(std::string_view name) {
  // `name` must hold at least eight characters, or the subtraction wraps round and substr throws.
  return name.substr(name.size() - kDateDigits);
}

bool IsCalendarDate(std::string_view date) {
  if (date.size() != kDateDigits || !std::all_of(date.begin(), date.end(), IsDigit)) return false;
  const int year = Number(date.substr(0, 4));
  const int month = Number(date.substr(4, 2));
  const int day = Number(date.substr(6, 2));
  if (year == 0 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 2024 is a leap year, so February 29 passes against 28 + 1; 2100 divides by 100 but not by 400,
  // so there 29 exceeds 28.
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<std::string> DateOfDatedLog(std::string_view entry, std::string_view live_entry) {
  std::string_view date = DatePart(entry, live_entry);
  if (date.empty() || entry.substr(0, live_entry.size()) != live_entry) return std::nullopt;
  return std::string(date);
}

bool IsDatedLogOf(std::string_view entry, std::string_view live_entry) {
  return DateOfDatedLog(entry, live_entry).has_value();
}

bool IsDatedLogOfAnySpelling(std::string_view entry, std::string_view live_entry) {
  return !DatePart(entry, live_entry).empty() &&
         SameIgnoringCase(entry.substr(0, live_entry.size()), live_entry);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  // The sizes must be compared first, because std::equal reads as many characters of `b` as `a`
  // has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

PathParts SplitPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  // The root keeps its slash, because an empty directory already stands for a bare name.
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string MatchFileName(FileSystem& fs, int dir, const std::string& dir_name,
                          const std::string& entry, int location) {
  FileStatus status;
  int rc = fs.StatusAt(dir, entry, &status);
  if (rc == 0) return entry;  // found as spelled
  // Only a missing entry leads on to the listing; any other error says nothing about whether the
  // name exists.
  if (rc != -ENOENT) FailRunForErrno(-rc, location, entry);
  std::vector<std::string> entries;
  rc = fs.ListDirectory(dir, &entries);
  if (rc < 0) FailRunForErrno(-rc, location, dir_name);
  // Capitals sort before small letters in ASCII, so TALLO.DAT is taken ahead of Tallo.Dat.
  std::sort(entries.begin(), entries.end());
  for (const std::string& candidate : entries) {
    if (SameIgnoringCase(candidate, entry)) return candidate;
  }
  return entry;
}

std::vector<std::string> MatchFileNamesOnce(FileSystem& fs, int dir, const std::string& dir_name,
                                            std::span<const char* const> names, int location) {
  std::vector<std::string> matched;
  std::vector<std::string> entries;
  int rc = fs.ListDirectory(dir, &entries);
  if (rc < 0) FailRunForErrno(-rc, location, dir_name);
  std::sort(entries.begin(), entries.end());
  for (const char* name : names) {
    // These point into `entries`, which must not change after the sort while they are in use.
    std::vector<const std::string*> spellings;
    for (const std::string& entry : entries) {
      if (SameIgnoringCase(entry, name)) spellings.push_back(&entry);
    }
    if (spellings.size() > 1) {
      FailRun(kErrBadFileName, location,
              "tallo: " + *spellings[0] + " and " + *spellings[1] +
                  ": two spellings of one of the board's files, and which of them the board "
                  "writes cannot be told; keep that one alone and run tallo again");
    }
    // One result is added for each name, in the order of `names`, so a caller can pair them by
    // index.
    matched.push_back(spellings.empty() ? name : *spellings[0]);
  }
  return matched;
}

// Quoted unless it is made of plain characters.
std::string ShellWord(const std::string& name) {
  // An empty name counts as not plain: unquoted it would vanish from the command, while '' stays a
  // word.
  const bool plain = !name.empty() && name.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._-+,:@") == std::string::npos;
  if (plain) return name;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace tallo

// The night record's text: written and read back.
#include "night/night_record.h"

#include <charconv>
#include <cstdio>

namespace tallo {
namespace {

// Turns a night record into lines of text and back, and picks which of its two sets of marks goes
// with a given count file. The text is a fixed first line, a "counts" heading with its log lines,
// a "before" heading with its own, and a check line hashing all that stands above it. Writer and
// parser share this layout word for word, so a change to one needs the same change in the other.
// The parser is strict: one word out of shape gives no record at all, not part of one.
constexpr std::string_view kFirstLine = "tallo night record";

std::string Hex(std::uint64_t value) {
  // Sixteen digits and the closing NUL. The width is fixed because ParseHex refuses a word of any
  // other length.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// A name as the record holds it: every byte that is no printable ASCII
// other than a blank or '%' written as '%' and two hex digits, so that a
// name is one word of one line whatever it holds.
std::string EncodedName(std::string_view name) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    // '%' is escaped too, or a name that holds "%41" itself would be read back as "A". A blank
    // becomes "%20", which keeps the name one word for the split in Words.
    if (byte > 0x20 && byte < 0x7f && byte != '%') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kDigits[byte >> 4];
      encoded += kDigits[byte & 15];
    }
  }
  return encoded;
}

std::string MarksText(std::string_view heading, const NightMarks& marks) {
  std::string text = std::string(heading) + " " + Hex(marks.counts_hash) + " " +
                     std::to_string(marks.counts_length);
  // The night is left out when unknown, which makes a heading of three words instead of four;
  // ParseHeading tells the two by that count.
  if (!marks.night.empty()) text += " " + marks.night;
  text += "\n";
  for (const LogMark& log : marks.logs) {
    text += "log " + std::to_string(log.device) + " " + std::to_string(log.inode) + " " +
            std::to_string(log.counted) + " " + std::to_string(log.night_seen) + " " +
            Hex(log.fingerprint) + " ";
    // These two words make a log line nine words long instead of seven, and ParseLog learns from
    // the count alone whether the mark has a hash.
    if (log.hashed) text += Hex(log.hash_chain) + " " + Hex(log.hash) + " ";
    text += EncodedName(log.name) + "\n";
  }
  return text;
}

// Reads the record's words one line at a time; any word not of its shape
// makes the whole record unreadable.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The next line, without its line feed; false at the end or on a line
  // without one.
  bool NextLine(std::string_view* line) {
    std::size_t end = text_.find('\n', at_);
    // A last line without its line feed counts as no line, so a record cut off in its last line is
    // refused.
    if (end == std::string_view::npos) return false;
    *line = text_.substr(at_, end - at_);
    at_ = end + 1;
    return true;
  }
  std::size_t Offset() const { return at_; }
  bool AtEnd() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The words of a line, split at single blanks.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  for (;;) {
    std::size_t blank = line.find(' ', at);
    // At the last word `blank` is npos and substr stops at the end of the line. Two blanks in a
    // row, or one at the end, give an empty word, which upsets the word count or fails its parser.
    words.push_back(line.substr(at, blank - at));
    if (blank == std::string_view::npos) return words;
    at = blank + 1;
  }
}

template <typename Number>
bool ParseNumber(std::string_view word, Number* value, int base = 10) {
  // Twenty digits are the most a 64-bit number takes in decimal; from_chars reports one that is
  // still too large.
  if (word.empty() || word.size() > 20) return false;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *value, base);
  // The whole word must be used up, so "12x" fails, and a negative value is refused for the signed
  // fields.
  return error == std::errc() && end == word.data() + word.size() && *value >= 0;
}

bool ParseHex(std::string_view word, std::uint64_t* value) {
  if (word.size() != 16) return false;
  for (char c : word) {
    // Capitals are refused here because from_chars would take them, while Hex writes small
    // letters.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return ParseNumber(word, value, 16);
}

bool DecodeName(std::string_view word, std::string* name) {
  name->clear();
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%') {
      name->push_back(word[i]);
      continue;
    }
    unsigned value = 0;
    // Both digits must lie within the word: in "%4" the index 0 + 2 reaches the size 2, and the
    // name is refused.
    if (i + 2 >= word.size()) return false;
    auto [end, error] = std::from_chars(word.data() + i + 1, word.data() + i + 3, value, 16);
    if (error != std::errc() || end != word.data() + i + 3) return false;
    name->push_back(static_cast<char>(value));
    i += 2;
  }
  // The check runs on the decoded name, so "%2E%2E" is seen as ".." and refused.
  return IsNameBelowBoard(*name);
}

// A night as the record holds it: eight digits.
bool ParseNight(std::string_view word, std::string* night) {
  if (word.size() != 8) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  *night = word;
  return true;
}

// The heading of a record of the release before holds no night.
bool ParseHeading(std::string_view line, std::string_view heading, NightMarks* marks) {
  std::vector<std::string_view> words = Words(line);
  return (words.size() == 3 || (words.size() == 4 && ParseNight(words[3], &marks->night))) &&
         words[0] == heading && ParseHex(words[1], &marks->counts_hash) &&
         ParseNumber(words[2], &marks->counts_length);
}

// A mark of the release before holds no hash.
bool ParseLog(std::string_view line, LogMark* log) {
  std::vector<std::string_view> words = Words(line);
  if (words.size() != 7 && words.size() != 9) return false;
  log->hashed = words.size() == 9;
  if (log->hashed && !(ParseHex(words[6], &log->hash_chain) && ParseHex(words[7], &log->hash))) {
    return false;
  }
  return words[0] == "log" && ParseNumber(words[1], &log->device) &&
         ParseNumber(words[2], &log->inode) && ParseNumber(words[3], &log->counted) &&
         ParseNumber(words[4], &log->night_seen) && ParseHex(words[5], &log->fingerprint) &&
         DecodeName(words.back(), &log->name);
}

}  // namespace

bool IsNameBelowBoard(std::string_view name) {
  // A NUL is refused because a path handed to the system as a C string would end there and name
  // another file.
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) {
    return false;
  }
  for (std::size_t at = 0;;) {
    const std::size_t slash = name.find('/', at);
    const std::string_view part = name.substr(at, slash - at);
    // An empty part comes of "a//b" or of a slash at the end.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    at = slash + 1;
  }
}

std::string NightRecordText(const NightRecord& record) {
  std::string text = std::string(kFirstLine) + "\n" + MarksText("counts", record.current) +
                     MarksText("before", record.before);
  // Taken before the check line is added, over the text up to and including the line feed before
  // it; the parser hashes the same stretch.
  const std::uint64_t check =
      Fnv1aHash({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return text + "check " + Hex(check) + "\n";
}

std::optional<NightRecord> ParseNightRecord(std::string_view text) {
  Reader reader(text);
  std::string_view line;
  if (!reader.NextLine(&line) || line != kFirstLine) return std::nullopt;
  NightRecord record;
  // Tells how far the parse has come: null before the "counts" heading, then the marks that log
  // lines are added to. Headings are thus accepted in one order, each once.
  NightMarks* marks = nullptr;
  for (;;) {
    // Kept before the line is read, since at the check line it is the length of the text the check
    // covers.
    const std::size_t line_start = reader.Offset();
    if (!reader.NextLine(&line)) return std::nullopt;
    if (line.starts_with("log ")) {
      LogMark log;
      if (marks == nullptr || !ParseLog(line, &log)) return std::nullopt;
      marks->logs.push_back(std::move(log));
    } else if (marks == nullptr) {
      if (!ParseHeading(line, "counts", &record.current)) return std::nullopt;
      marks = &record.current;
    } else if (marks == &record.current) {
      if (!ParseHeading(line, "before", &record.before)) return std::nullopt;
      marks = &record.before;
    } else {
      std::vector<std::string_view> words = Words(line);
      std::uint64_t check = 0;
      if (words.size() != 2 || words[0] != "check" || !ParseHex(words[1], &check)) {
        return std::nullopt;
      }
      const std::uint64_t expected =
          Fnv1aHash({reinterpret_cast<const std::uint8_t*>(text.data()), line_start});
      // Anything after the check line is not covered by it, so the record must end there.
      if (check != expected || !reader.AtEnd()) return std::nullopt;
      return record;
    }
  }
}

const NightMarks* MarksInForce(const NightRecord& record, std::span<const std::uint8_t> counts,
                               std::uint64_t counts_hash) {
  const auto length = static_cast<std::int64_t>(counts.size());
  std::optional<std::uint64_t> previous_release_hash;
  // The current marks are tried first and win when both sets name the same bytes, as after a run
  // that left the count file unchanged. The pointer returned points into `record` and lives no
  // longer than it.
  for (const NightMarks* marks : {&record.current, &record.before}) {
    if (marks->counts_length != length) continue;
    if (marks->counts_hash == counts_hash) return marks;
    // Hashed at most once, though both sets of marks may need it.
    if (!previous_release_hash) previous_release_hash = Fnv1aHash(counts);
    if (marks->counts_hash == *previous_release_hash) return marks;
  }
  return nullptr;
}

}  // namespace tallo

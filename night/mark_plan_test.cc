// Where each caller log is counted from, one rule a row: the live log and
// the dated logs the record knows, found by inode or by what they hold, the
// dated logs of later nights, and what is said of each.
#include "night/mark_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tallo {
namespace {

// Record length in bytes that turns the records of a mark into its counted offset. The expected
// words divide that offset back into records, so 5 records must give 400 here and read "5 records"
// there; another length would break those rows.
constexpr std::int64_t kRecord = 80;

// A file as the plan may find it: its status, the marks whose counted
// bytes it holds at its start, and whether the marks stand at a record's
// end in it.
struct FakeFile {
  // The rows fill these fields by position, as in {20, 400, {kDated}, 1, true}, so a field added
  // or moved here shifts the meaning of the rows.
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::set<std::string> holds;  // the names of the marks whose bytes it holds
  // Equal to the device Mark() gives, so a row that leaves it out has its file on the mark's
  // device. The row with 7 has the inode 10 match while the device differs.
  std::uint64_t device = 1;
  // Makes AtRecordEnd answer false, which has the plan drop all it had found. In the last row the
  // live log is already planned from 400 when the dated log fails, and the plan still ends with
  // live_from 0 and nothing followed.
  bool broken = false;  // no mark stands at a record's end in it
};

// Answers the plan from a table's files, and notes which it read.
class TableFacts : public MarkFacts {
 public:
  TableFacts(std::map<std::string, FakeFile> files, std::vector<std::string> standing)
      : files_(std::move(files)), standing_(std::move(standing)) {}

  // A name the row does not list stands for no regular file there. A name opened is remembered, so
  // that Unneeded and Done can check that the plan lets go of files it really holds.
  std::optional<FileStatus> Open(const std::string& name) override {
    auto it = files_.find(name);
    if (it == files_.end()) return std::nullopt;
    open_.insert(name);
    return StatusOf(it->second);
  }
  std::optional<std::uint64_t> Fingerprint(const std::string& name, const LogMark& mark) override {
    const FakeFile& file = File(name);
    // A file shorter than the mark answers before a read is noted. The empty live log of the dated
    // rows relies on this: the plan tries it against the 240 bytes of the dated mark first, yet
    // "callers.log" stays out of the files read.
    if (file.size < mark.counted) return std::nullopt;
    read_.insert(Key(name));
    // The complement differs from the mark's fingerprint in every bit, so a file that does not
    // hold the mark's bytes can never match by chance.
    return file.holds.count(mark.name) != 0 ? mark.fingerprint : ~mark.fingerprint;
  }
  bool HoldsByHash(const std::string& name, const LogMark& mark) override {
    const FakeFile& file = File(name);
    if (file.size < mark.counted) return false;
    read_.insert(Key(name));
    return file.holds.count(mark.name) != 0;
  }
  // Not noted as a read. The quiet dated log is asked this too, and its row still expects nothing
  // read.
  bool AtRecordEnd(const std::string& name, const LogMark&) override { return !File(name).broken; }
  std::vector<std::string> Standing() override { return standing_; }
  // The erase both checks and closes: it returns 1 when the name was open, and 0, failing the row,
  // when the plan gives up a file twice or one it never opened.
  void Unneeded(const std::string& name) override { EXPECT_EQ(open_.erase(name), 1u) << name; }
  // The name stays in the open set, since a followed file may be closed but the plan does not have
  // to open it anew.
  void Done(const std::string& name) override { EXPECT_EQ(open_.count(name), 1u) << name; }

  const std::set<std::string>& Read() const { return read_; }

 private:
  static FileStatus StatusOf(const FakeFile& file) {
    FileStatus status;
    status.device = file.device;
    status.inode = file.inode;
    status.size = file.size;
    return status;
  }
  // The live log answers by its entry and as messages name it.
  static std::string Key(const std::string& name) {
    // The plan asks for the live log's fingerprint and record end under its shown name, and for
    // its hash under its entry. Both must reach one file, and be noted as one name among the files
    // read.
    return name == "board/callers.log" ? "callers.log" : name;
  }
  const FakeFile& File(const std::string& name) {
    auto it = files_.find(Key(name));
    EXPECT_NE(it, files_.end()) << name;
    return it->second;
  }

  std::map<std::string, FakeFile> files_;
  std::vector<std::string> standing_;
  std::set<std::string> open_;
  std::set<std::string> read_;
};

LogMark Mark(const std::string& name, std::uint64_t inode, std::int64_t records,
             bool hashed = true) {
  LogMark mark;
  mark.name = name;
  mark.device = 1;
  mark.inode = inode;
  mark.counted = records * kRecord;
  mark.night_seen = mark.counted;
  // Derived from the inode, so marks of different logs differ: inode 20 gives fingerprint 0xf14
  // and hash 0xaa14.
  mark.fingerprint = 0xf00 + inode;
  // A mark without a hash is never sought by content, so its log can be known by its status and
  // fingerprint alone.
  mark.hashed = hashed;
  mark.hash = hashed ? 0xaa00 + inode : 0;
  return mark;
}

// What a plan comes to, as a row states it.
struct Planned {
  std::string name;
  std::int64_t from = 0;
  bool unchanged = false;
  // Lets whole vectors be compared in one expectation, order included.
  bool operator==(const Planned&) const = default;
};

// Found by gtest through the argument's namespace, so that a failed row prints the plans in words
// rather than as bytes.
std::ostream& operator<<(std::ostream& out, const Planned& p) {
  return out << p.name << " from " << p.from << (p.unchanged ? " unchanged" : "");
}

const std::string kDated = "callers.log-20270101";
// Named below the board's directory, as the plan opens it and as its messages show it.
const std::string kArchived = "old/callers.log-20270101";
const std::string kLater = "callers.log-20270105";

TEST(MarkPlan, EachLogIsCountedFromWhereTheRulesSay) {
  const LogMark live_mark = Mark("callers.log", 10, 5);
  const LogMark dated_mark = Mark(kDated, 20, 3);
  const LogMark old_live = Mark("callers.log", 10, 5, /*hashed=*/false);
  const struct {
    const char* rule;
    // In the order the plan takes them: until the live log is claimed, it is tried against each
    // mark before the file that mark names.
    std::vector<LogMark> marks;
    // Empty turns off the search for dated logs of later nights; the standing logs are then asked
    // for only when a hashed mark with something counted was not found.
    std::string night;  // the night the marks are of
    std::map<std::string, FakeFile> files;
    // Each name needs an entry in `files` as well, or the plan passes over it when it fails to
    // open.
    std::vector<std::string> standing;
    std::int64_t live_from;
    std::vector<Planned> followed;
    std::vector<std::string> words;
    std::set<std::string> read;  // the files whose bytes were read
  } rows[] = {
      {"the live log grown since: counted on from its mark",
       {live_mark},
       "",
       {{"callers.log", {10, 800, {"callers.log"}}}},
       {},
       400,
       {},
       {},
       {"callers.log"}},
      {"a mark of the release before, its log's device numbered anew: known by its fingerprint",
       {old_live},
       "",
       {{"callers.log", {10, 800, {"callers.log"}, 7}}},
       {},
       400,
       {},
       {},
       {"callers.log"}},
      {"a mark of the release before, its log changed within: counted again from its start",
       {old_live},
       "",
       {{"callers.log", {10, 800, {}}}},
       {},
       0,
       {},
       {"tallo: board/callers.log: shorter than, or changed within, the 5 records the night "
        "record counted of it: counted again from its start"},
       {"callers.log"}},
      {"the live log replaced by another: counted from its start, said",
       {live_mark},
       "",
       {{"callers.log", {11, 800, {}}}},
       {},
       0,
       {},
       {"tallo: board/callers.log: not the log the night record counted 5 records of (was it "
        "replaced?): counted from its start"},
       {"callers.log"}},
      {"the live log copied (a new inode, the same bytes): counted on, said as recognised",
       {live_mark},
       "",
       {{"callers.log", {11, 800, {"callers.log"}}}},
       {},
       400,
       {},
       {"tallo: board/callers.log: a copy of the log counted to record 5: counted on from there"},
       {"callers.log"}},
      {"the live log cut and put back whole on its inode: counted on from its mark, unsaid",
       {live_mark},
       "",
       {{"callers.log", {10, 800, {"callers.log"}}}},
       {},
       400,
       {},
       {},
       {"callers.log"}},
      {"a quiet dated log as its mark left it: followed, nothing of it read",
       {dated_mark},
       "",
       {{"callers.log", {10, 0, {}}}, {kDated, {20, 240, {kDated}}}},
       {},
       0,
       {{kDated, 240, true}},
       {},
       {}},
      {"a dated log written after a run by hand while the board was quiet: counted on",
       {dated_mark},
       "",
       {{"callers.log", {10, 0, {}}}, {kDated, {20, 400, {kDated}}}},
       {},
       0,
       {{kDated, 240, false}},
       {},
       {kDated}},
      {"a dated log copied into the archive: found among the standing by its hash",
       {dated_mark},
       "",
       {{"callers.log", {10, 0, {}}}, {kArchived, {31, 400, {kDated}}}},
       {kArchived},
       0,
       {{kArchived, 240, false}},
       {"tallo: " + kArchived + ": a copy of the log counted to record 3: counted on from there"},
       {kArchived}},
      {"a dated log replaced by another: no longer followed, said",
       {dated_mark},
       "",
       {{"callers.log", {10, 0, {}}}, {kDated, {21, 400, {}}}},
       {},
       0,
       {},
       {"tallo: " + kDated +
        ": not the log the night record follows (was it replaced?): no longer followed"},
       {kDated}},
      {"a dated log gone: no longer followed, unsaid (the sysop's to keep)",
       {dated_mark},
       "",
       {{"callers.log", {10, 0, {}}}},
       {},
       0,
       {},
       {},
       {}},
      {"a dated log of a night after the record's: counted from its start, once, said",
       {dated_mark},
       "20270101",
       {{"callers.log", {10, 0, {}}}, {kDated, {20, 240, {kDated}}}, {kLater, {40, 160, {}}}},
       {kDated, kLater},
       0,
       {{kDated, 240, true}, {kLater, 0, false}},
       {"tallo: " + kLater +
        ": a dated log of a night after the night record's (20270101): counted from its start"},
       {}},
      {"no live log, though the record counted one: said, nothing counted of it",
       {live_mark},
       "",
       {},
       {},
       0,
       {},
       {"tallo: no board/callers.log, though the night record counted 5 records of one: what "
        "the board wrote into it since is not counted"},
       {}},
      {"a mark not at a record's end: the record damaged, every log from its start",
       {live_mark, dated_mark},
       "",
       {{"callers.log", {10, 800, {"callers.log"}}}, {kDated, {20, 400, {kDated}, 1, true}}},
       {},
       0,
       {},
       {"tallo: tallo.ngt: not a night record tallo could have written (damaged?): every caller "
        "log counted from its start, and the record made anew"},
       {"callers.log", kDated}},
  };
  for (const auto& row : rows) {
    NightMarks marks;
    marks.night = row.night;
    marks.logs = row.marks;
    TableFacts facts(row.files, row.standing);
    LiveLogFacts live{"callers.log", "board/callers.log", std::nullopt};
    if (auto it = row.files.find("callers.log"); it != row.files.end()) {
      // Opened through the facts, so the live log counts as open like the others. With no such
      // file the status stays empty, which is how the plan learns that no live log stands.
      live.status = facts.Open("callers.log");
    }
    std::vector<std::string> words;
    const MarkPlan plan = PlanMarks(marks, live, "tallo.ngt", facts, words);
    std::vector<Planned> followed;
    for (const PlannedLog& log : plan.followed) {
      followed.push_back({log.name, log.from, log.unchanged});
      // The mark must take the name of the file it was found in: the archived copy is found for a
      // mark named kDated, and its mark has to come out named kArchived.
      EXPECT_EQ(log.mark.name, log.name) << row.rule;
    }
    EXPECT_EQ(plan.live_from, row.live_from) << row.rule;
    EXPECT_EQ(followed, row.followed) << row.rule;
    EXPECT_EQ(words, row.words) << row.rule;
    // Compared exactly, so a row fails as well when the plan reads a file it had no need to, even
    // if it counts rightly.
    EXPECT_EQ(facts.Read(), row.read) << row.rule;
  }
}

}  // namespace
}  // namespace tallo

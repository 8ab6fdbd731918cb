// Reading the night record and telling its logs again.
#include "night/night_start.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "base/failure.h"
#include "base/file_names.h"
#include "night/dated_log_place.h"
#include "night/dated_logs.h"
#include "night/log_marks.h"
#include "night/mark_plan.h"
#include "scan/download_record.h"

namespace tallo {
namespace {

enum Location {
  kLocReadNightRecord = 7101,
  kLocOpenFollowedLog = 7102,
  kLocFingerprintLog = 7103,
  kLocListDatedLogs = 7104,
};

// A record larger than this is no record tallo wrote.
constexpr std::int64_t kLargestRecord = 1 << 20;

// Whether the board holds a dated log of the live log, beside it or in the
// archive: the sign of nights before this one.
bool HasDatedLogs(FileSystem& fs, const OpenFile& board, const DatedLogPlace& place,
                  const std::string& live_entry) {
  std::vector<const OpenFile*> dirs = {&board};
  if (place.IsArchive()) dirs.push_back(&place.dir);
  for (const OpenFile* dir : dirs) {
    std::vector<std::string> entries;
    int rc = fs.ListDirectory(dir->fd, &entries);
    if (rc < 0) FailRunForErrno(-rc, kLocListDatedLogs, dir->name);
    for (const std::string& entry : entries) {
      if (IsDatedLogOf(entry, live_entry)) return true;
    }
  }
  return false;
}

// The fingerprint of the first `mark.counted` bytes of the open file; none
// when it is shorter.
std::optional<std::uint64_t> CountedFingerprint(FileSystem& fs, int fd, const std::string& name,
                                                const LogMark& mark, const FileStatus& status) {
  if (status.size < mark.counted) return std::nullopt;
  std::uint64_t fingerprint = 0;
  int rc = LogFingerprint(fs, fd, mark.counted, &fingerprint);
  if (rc == -ERANGE) return std::nullopt;  // cut short meanwhile
  if (rc < 0) FailRunForErrno(-rc, kLocFingerprintLog, name);
  return fingerprint;
}

// A record whose marks tallo could not have written: one of a name that is
// neither the live log nor a dated log of it, or two of one name.
bool MarksOfTheLog(const NightMarks& marks, const std::string& live_entry) {
  std::set<std::string> names;
  for (const LogMark& mark : marks.logs) {
    const std::string last = SplitPath(mark.name).last;
    const bool live = mark.name == last && SameIgnoringCase(last, live_entry);
    if (!live && !IsDatedLogOf(last, live_entry)) return false;
    if (!names.insert(mark.name).second) return false;
  }
  return true;
}

// The record gone, though nights ran: what a run by hand counted since the
// last night is counted again, and what the board wrote into a dated log
// since is not; the backup made with the count file holds the record that
// avoids both.
std::string MissingRecordWords(const std::string& name, const std::string& live_entry,
                               bool night_run) {
  return "tallo: no night record (" + name + ") beside the dated logs of " + live_entry + ": " +
         live_entry +
         " counted from its start, so the downloads a run by hand counted of it since the last "
         "night are counted again, and none the board wrote into a dated log since is counted; "
         "to avoid it, put " +
         name + " back beside the count file from the backup made with it" +
         (night_run ? " (the record is made anew)" : "");
}

// The dated logs standing where they are kept, by their paths below the
// board's directory, oldest first.
std::vector<std::string> StandingDatedLogs(FileSystem& fs, const OpenFile& board,
                                           const DatedLogPlace& place,
                                           const std::string& live_entry) {
  std::vector<std::string> names;
  for (const DatedLog& log : DatedLogsIn(fs, board, live_entry, kLocListDatedLogs)) {
    names.push_back(log.entry);
  }
  if (place.IsArchive()) {
    for (const DatedLog& log : DatedLogsIn(fs, place.dir, live_entry, kLocListDatedLogs)) {
      names.push_back(place.NameOf(log.entry));
    }
  }
  return names;
}

}  // namespace

std::string RecordShown(std::int64_t offset) {
  if (offset == 0) return "its start";
  return "record " + std::to_string(offset / kCallerRecordLength + 1);
}

void ReadNightRecord(FileSystem& fs, const OpenFile& board, const std::string& live_entry,
                     std::span<const std::uint8_t> counts, NightState& night,
                     std::vector<std::string>& warnings) {
  const std::string& name = night.record_entry;
  // A night makes the record anew; a run by hand makes none where none was.
  const std::string made_anew = night.aside.Wanted() ? ", and the record made anew" : "";
  int fd = fs.OpenAt(board.fd, name, OpenMode::kReadNoFollow);
  if (fd == -ENOENT) {
    if (HasDatedLogs(fs, board, night.place, live_entry)) {
      warnings.push_back(MissingRecordWords(name, live_entry, night.aside.Wanted()));
    }
    return;
  }
  if (fd == -ELOOP) {
    FailRun(kErrBadFileName, kLocReadNightRecord,
            "tallo: " + name + ": a symbolic link, not a regular file");
  }
  OpenFile record;
  TakeDescriptor(record, fd, board.fd, name, name, kLocReadNightRecord);
  night.record_found = true;
  FileStatus status = StatusOf(fs, record, kLocReadNightRecord);
  night.record_status = status;
  if (!status.IsRegular()) {
    CloseQuietly(fs, record);
    FailRun(kErrBadFileName, kLocReadNightRecord, "tallo: " + name + ": not a regular file");
  }
  std::string text;
  if (status.size <= kLargestRecord) {
    text.resize(static_cast<std::size_t>(status.size));
    std::int64_t got = ReadFully(fs, record.fd, text.data(), text.size(), 0);
    if (got < 0) {
      CloseQuietly(fs, record);
      FailRunForErrno(static_cast<int>(-got), kLocReadNightRecord, name);
    }
    text.resize(static_cast<std::size_t>(got));
  }
  CloseFile(fs, record, kLocReadNightRecord);
  std::optional<NightRecord> read = ParseNightRecord(text);
  if (read &&
      !(MarksOfTheLog(read->current, live_entry) && MarksOfTheLog(read->before, live_entry))) {
    read.reset();
  }
  if (!read) {
    warnings.push_back(DamagedRecordWords(name, made_anew));
    return;
  }
  const NightMarks* marks = MarksInForce(*read, counts, night.counts_hash);
  if (marks == nullptr) {
    warnings.push_back("tallo: " + name +
                       ": the night record of another count file (was it replaced?): every "
                       "caller log counted from its start" +
                       made_anew);
    return;
  }
  night.in_force = *marks;
}

namespace {

// A file the plan looked into, open until the plan is carried out.
struct Candidate {
  std::string name;  // below the board's directory
  RecordFile file;
  FileStatus status;
};

// Gathers for the plan the facts of the files the marks may be in, and
// keeps what it opens until the plan is carried out.
class RunMarkFacts : public MarkFacts {
 public:
  RunMarkFacts(FileSystem& fs, const OpenFile& board, const RunIdentity& identity,
               const RecordFile& live, std::optional<FileStatus> live_status,
               const DatedLogPlace& place)
      : fs_(fs),
        board_(board),
        identity_(identity),
        live_(live),
        live_status_(live_status),
        place_(place) {}

  ~RunMarkFacts() override {
    for (const auto& open : opened_) CloseQuietly(fs_, open->file);
  }

  std::optional<FileStatus> Open(const std::string& name) override;
  std::optional<std::uint64_t> Fingerprint(const std::string& name, const LogMark& mark) override {
    const auto [fd, status] = OpenFileOf(name);
    return CountedFingerprint(fs_, fd, name, mark, status);
  }
  bool HoldsByHash(const std::string& name, const LogMark& mark) override {
    const auto [fd, status] = OpenFileOf(name);
    ContentHasher hasher;
    bool holds = false;
    int rc = HoldsCountedPart(fs_, fd, status.size, mark, hasher, &holds);
    if (rc < 0) FailRunForErrno(-rc, kLocFingerprintLog, name);
    return holds;
  }
  bool AtRecordEnd(const std::string& name, const LogMark& mark) override {
    bool at_end = true;
    int rc = MarkAtRecordEnd(fs_, OpenFileOf(name).first, mark.counted, &at_end);
    if (rc < 0) FailRunForErrno(-rc, kLocFingerprintLog, name);
    return at_end;
  }
  std::vector<std::string> Standing() override {
    return StandingDatedLogs(fs_, board_, place_, live_.entry);
  }
  void Unneeded(const std::string& name) override {
    auto it = Find(name);
    CloseFile(fs_, (*it)->file, kLocOpenFollowedLog);
    opened_.erase(it);
  }
  void Done(const std::string& name) override {
    CloseFile(fs_, (*Find(name))->file, kLocOpenFollowedLog);
  }

  // Carries the plan out: the dated logs it follows to `night`, their
  // files with them; the rest closed.
  void CarryOut(const MarkPlan& plan, NightState& night);

 private:
  std::vector<std::unique_ptr<Candidate>>::iterator Find(const std::string& name) {
    return std::find_if(opened_.begin(), opened_.end(),
                        [&](const auto& open) { return open->name == name; });
  }
  // The descriptor and status of the open file `name`, the live log's by
  // its entry or its name.
  std::pair<int, FileStatus> OpenFileOf(const std::string& name) {
    if (name == live_.entry || name == live_.name) return {live_.fd, *live_status_};
    const Candidate& candidate = **Find(name);
    return {candidate.file.fd, candidate.status};
  }

  FileSystem& fs_;
  const OpenFile& board_;
  const RunIdentity& identity_;
  const RecordFile& live_;
  std::optional<FileStatus> live_status_;
  const DatedLogPlace& place_;
  std::vector<std::unique_ptr<Candidate>> opened_;
};

std::optional<FileStatus> RunMarkFacts::Open(const std::string& name) {
  int fd = OpenLogBelowBoard(fs_, board_, identity_, name, kLocOpenFollowedLog);
  if (fd == -ENOENT || fd == -ELOOP) return std::nullopt;
  // Every night would stop here: the words say which log, and why.
  if (fd == -EACCES || fd == -EPERM) {
    FailRun(kErrAccessDenied, kLocOpenFollowedLog,
            "tallo: " + name +
                ": a dated log the night record follows, which this run may not read: nothing "
                "counted; give it back to the board's user (chown and chmod it as its other "
                "dated logs are), or move it out of the board if the board no longer writes it");
  }
  if (fd == -EMFILE || fd == -ENFILE) {
    FailRun(kErrTooManyFiles, kLocOpenFollowedLog,
            "tallo: too few file descriptors left to open " + name +
                ", a dated log the night record follows (is ulimit -n set low?): nothing counted");
  }
  auto candidate = std::make_unique<Candidate>();
  candidate->name = name;
  TakeDescriptor(candidate->file, fd, board_.fd, name, name, kLocOpenFollowedLog);
  candidate->file.record_length = kCallerRecordLength;
  candidate->status = StatusOf(fs_, candidate->file, kLocOpenFollowedLog);
  if (!candidate->status.IsRegular()) {
    CloseFile(fs_, candidate->file, kLocOpenFollowedLog);
    return std::nullopt;
  }
  opened_.push_back(std::move(candidate));
  return opened_.back()->status;
}

void RunMarkFacts::CarryOut(const MarkPlan& plan, NightState& night) {
  if (plan.damaged) {
    night.in_force.reset();
    return;  // the files close with the facts
  }
  night.live_from = plan.live_from;
  night.live_from_hash = plan.live_from_hash;
  for (const PlannedLog& planned : plan.followed) {
    Candidate& candidate = **Find(planned.name);
    FollowedLog log;
    log.file = candidate.file;
    candidate.file.fd = -1;  // the followed log's now
    log.mark = planned.mark;
    log.unchanged = planned.unchanged;
    log.from = planned.from;
    log.from_hash = planned.from_hash;
    night.followed.push_back(std::move(log));
  }
  for (const auto& open : opened_) CloseFile(fs_, open->file, kLocOpenFollowedLog);
}

}  // namespace

void FindWhereCountingStarts(FileSystem& fs, const OpenFile& board, const RunIdentity& identity,
                             const RecordFile& live, bool live_missing, NightState& night,
                             std::vector<std::string>& warnings) {
  night.live_from = 0;
  night.live_from_hash.reset();
  night.followed.clear();
  if (!night.in_force) return;
  LiveLogFacts live_facts{live.entry, live.name, std::nullopt};
  if (!live_missing) live_facts.status = StatusOf(fs, live, kLocOpenFollowedLog);
  RunMarkFacts facts(fs, board, identity, live, live_facts.status, night.place);
  const MarkPlan plan = PlanMarks(*night.in_force, live_facts, night.record_entry, facts, warnings);
  facts.CarryOut(plan, night);
}

}  // namespace tallo

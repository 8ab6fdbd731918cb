// Reading the night record and telling its logs again.
#include "night/night_start.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>

#include "base/failure.h"
#include "base/file_names.h"
#include "night/dated_log_place.h"
#include "night/dated_logs.h"
#include "night/log_marks.h"
#include "night/night_plan.h"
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

std::string Records(std::int64_t counted) {
  const std::int64_t n = counted / kCallerRecordLength;
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

std::string CountedAgainWords(const std::string& name, const LogMark& mark) {
  return "tallo: " + name + ": shorter than, or changed within, the " + Records(mark.counted) +
         " the night record counted of it: counted again from its start";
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

std::string DamagedWords(const std::string& name, const std::string& made_anew) {
  return "tallo: " + name +
         ": not a night record tallo could have written (damaged?): every caller log counted "
         "from its start" +
         made_anew;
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
    warnings.push_back(DamagedWords(name, made_anew));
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

// A file the marks may be found in: the live log, a file a mark names, or
// a dated log standing where dated logs are kept.
struct Candidate {
  std::string name;  // below the board's directory
  RecordFile file;   // open once looked into
  FileStatus status;
  bool claimed = false;  // the file of a mark
};

// Tells the marks again, keeping what it opens until it is done.
class MarkTeller {
 public:
  MarkTeller(FileSystem& fs, const OpenFile& board, const RunIdentity& identity,
             const RecordFile& live, bool live_missing, NightState& night,
             std::vector<std::string>& warnings)
      : fs_(fs),
        board_(board),
        identity_(identity),
        live_(live),
        live_missing_(live_missing),
        night_(night),
        warnings_(warnings) {}

  ~MarkTeller() {
    for (const auto& open : opened_) CloseQuietly(fs_, open->file);
  }

  void Tell();

 private:
  // Opens the log `name` below the board as a candidate; none where no
  // regular file stands there.
  Candidate* Open(const std::string& name);
  bool CheckMarkAtRecordEnd(int fd, const std::string& name, const LogMark& mark);
  void Follow(Candidate& file, const LogMark& mark, std::int64_t from,
              std::optional<ContentHashState> from_hash);
  bool ByContent(Candidate& file, const LogMark& mark);
  void ForgetAll();
  // Closes a candidate that holds no mark's bytes.
  void Forget(Candidate* candidate);

  FileSystem& fs_;
  const OpenFile& board_;
  const RunIdentity& identity_;
  const RecordFile& live_;
  bool live_missing_;
  NightState& night_;
  std::vector<std::string>& warnings_;
  std::vector<std::unique_ptr<Candidate>> opened_;
  bool damaged_ = false;
};

Candidate* MarkTeller::Open(const std::string& name) {
  for (const auto& open : opened_) {
    if (open->name == name) return open.get();
  }
  int fd = OpenLogBelowBoard(fs_, board_, identity_, name, kLocOpenFollowedLog);
  if (fd == -ENOENT || fd == -ELOOP) return nullptr;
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
    return nullptr;
  }
  opened_.push_back(std::move(candidate));
  return opened_.back().get();
}

bool MarkTeller::CheckMarkAtRecordEnd(int fd, const std::string& name, const LogMark& mark) {
  bool at_end = true;
  int rc = MarkAtRecordEnd(fs_, fd, mark.counted, &at_end);
  if (rc < 0) FailRunForErrno(-rc, kLocFingerprintLog, name);
  if (!at_end) damaged_ = true;
  return at_end;
}

void MarkTeller::Follow(Candidate& file, const LogMark& mark, std::int64_t from,
                        std::optional<ContentHashState> from_hash) {
  file.claimed = true;
  FollowedLog log;
  log.file = file.file;
  file.file.fd = -1;  // the followed log's now
  log.mark = mark;
  // As the file is known now, wherever it came from.
  log.mark.device = file.status.device;
  log.mark.inode = file.status.inode;
  log.mark.name = file.name;
  log.from = from;
  log.from_hash = from_hash;
  night_.followed.push_back(std::move(log));
}

// Whether `file` holds what `mark` counted, by the hash of it all.
bool MarkTeller::ByContent(Candidate& file, const LogMark& mark) {
  if (file.claimed) return false;
  const int fd = file.name == live_.entry ? live_.fd : file.file.fd;
  ContentHasher hasher;
  bool holds = false;
  int rc = HoldsCountedPart(fs_, fd, file.status.size, mark, hasher, &holds);
  if (rc < 0) FailRunForErrno(-rc, kLocFingerprintLog, file.name);
  return holds && CheckMarkAtRecordEnd(fd, file.name, mark);
}

void MarkTeller::Forget(Candidate* candidate) {
  CloseFile(fs_, candidate->file, kLocOpenFollowedLog);
  opened_.erase(std::find_if(opened_.begin(), opened_.end(),
                             [&](const auto& open) { return open.get() == candidate; }));
}

void MarkTeller::ForgetAll() {
  for (FollowedLog& log : night_.followed) CloseQuietly(fs_, log.file);
  for (const auto& open : opened_) CloseQuietly(fs_, open->file);
  night_.followed.clear();
  night_.live_from = 0;
  night_.live_from_hash.reset();
  night_.in_force.reset();
}

void MarkTeller::Tell() {
  const NightMarks& marks = *night_.in_force;
  std::optional<Candidate> live;
  if (!live_missing_) {
    live.emplace();
    live->name = live_.entry;
    live->status = StatusOf(fs_, live_, kLocOpenFollowedLog);
  }
  // A mark whose file was not found by its inode, and the file of its name
  // (or of its inode, changed within what was counted) where one stands.
  struct Unfound {
    const LogMark* mark;
    Candidate* named;
    bool changed;  // its inode's file, changed within what was counted
  };
  std::vector<Unfound> unfound;
  std::optional<std::size_t> live_changed;
  for (const LogMark& mark : marks.logs) {
    // The live log first: a log the record calls dated may be the live log
    // still, when the run that set it aside ended before the rename.
    if (live && !live->claimed) {
      std::optional<std::uint64_t> fingerprint =
          CountedFingerprint(fs_, live_.fd, live_.name, mark, live->status);
      const MarkedFile verdict = JudgeMarkedFile(mark, live->status, fingerprint);
      if (verdict != MarkedFile::kNotTheMarks) {
        if (!CheckMarkAtRecordEnd(live_.fd, live_.name, mark)) break;
        if (verdict == MarkedFile::kSoughtByHash) {
          live_changed = unfound.size();
          unfound.push_back({&mark, nullptr, true});
          continue;
        }
        live->claimed = true;
        if (verdict == MarkedFile::kCountedAgain) {
          warnings_.push_back(CountedAgainWords(live_.name, mark));
          continue;
        }
        night_.live_from = mark.counted;
        if (mark.hashed) night_.live_from_hash = HashStateOf(mark);
        continue;
      }
    }
    if (SameIgnoringCase(mark.name, live_.entry)) {
      unfound.push_back({&mark, nullptr, false});
      continue;
    }
    Candidate* named = Open(mark.name);
    if (named == nullptr) {
      unfound.push_back({&mark, nullptr, false});
      continue;
    }
    const FileStatus& status = named->status;
    const std::optional<ContentHashState> mark_hash =
        mark.hashed ? std::optional(HashStateOf(mark)) : std::nullopt;
    // A file as its mark left it costs one status call, and nothing read.
    const MarkedFile verdict =
        AsTheMarkLeftIt(mark, status)
            ? MarkedFile::kUnchanged
            : JudgeMarkedFile(mark, status,
                              CountedFingerprint(fs_, named->file.fd, named->name, mark, status));
    if (verdict == MarkedFile::kNotTheMarks) {
      unfound.push_back({&mark, named, false});
      continue;
    }
    if (!CheckMarkAtRecordEnd(named->file.fd, named->name, mark)) break;
    switch (verdict) {
      case MarkedFile::kUnchanged:
        Follow(*named, mark, mark.counted, mark_hash);
        night_.followed.back().unchanged = true;
        CloseFile(fs_, night_.followed.back().file, kLocOpenFollowedLog);
        break;
      case MarkedFile::kCountedOn:
        Follow(*named, mark, mark.counted, mark_hash);
        break;
      case MarkedFile::kCountedAgain:
        warnings_.push_back(CountedAgainWords(named->name, mark));
        Follow(*named, mark, 0, std::nullopt);
        break;
      case MarkedFile::kSoughtByHash:
      case MarkedFile::kNotTheMarks:
        unfound.push_back({&mark, named, true});
        break;
    }
  }
  if (damaged_) {
    ForgetAll();
    warnings_.push_back(DamagedWords(night_.record_entry, ", and the record made anew"));
    return;
  }

  // The dated logs standing where they are kept, for the marks not found
  // by inode and for those of nights after the record's.
  std::vector<std::string> standing;
  const bool later_nights = !marks.night.empty();
  const bool any_unfound = std::any_of(unfound.begin(), unfound.end(), [](const Unfound& u) {
    return u.mark->hashed && u.mark->counted > 0;
  });
  if (later_nights || any_unfound)
    standing = StandingDatedLogs(fs_, board_, night_.place, live_.entry);

  // A copy, a restore, a log moved: known by the hash of what was counted.
  // Candidates a mark names stay open for the words after; the others are
  // opened one at a time, and closed again when they hold no mark's bytes.
  std::set<const Candidate*> named;
  for (const Unfound& u : unfound) named.insert(u.named);
  for (Unfound& u : unfound) {
    const LogMark& mark = *u.mark;
    if (!mark.hashed || mark.counted == 0) continue;
    const bool live_named = live && SameIgnoringCase(mark.name, live_.entry);
    Candidate* found = nullptr;
    if (u.named != nullptr && ByContent(*u.named, mark)) found = u.named;
    if (found == nullptr && live_named && ByContent(*live, mark)) found = &*live;
    for (std::size_t i = 0; found == nullptr && !damaged_ && i < standing.size(); ++i) {
      Candidate* c = Open(standing[i]);
      if (c == nullptr) continue;
      if (ByContent(*c, mark)) {
        found = c;
      } else if (!c->claimed && named.count(c) == 0) {
        Forget(c);
      }
    }
    if (found == nullptr && !damaged_ && live && !live_named && ByContent(*live, mark)) {
      found = &*live;
    }
    if (damaged_) break;
    if (found == nullptr) continue;
    u.mark = nullptr;
    if (!u.changed) {
      warnings_.push_back("tallo: " + (found == &*live ? live_.name : found->name) +
                          ": a copy of the log counted to record " +
                          std::to_string(mark.counted / kCallerRecordLength) +
                          ": counted on from there");
    }
    const ContentHashState state = HashStateOf(mark);
    if (found == &*live) {
      live->claimed = true;
      night_.live_from = mark.counted;
      night_.live_from_hash = state;
    } else {
      Follow(*found, mark, mark.counted, state);
    }
  }
  if (damaged_) {
    ForgetAll();
    warnings_.push_back(DamagedWords(night_.record_entry, ", and the record made anew"));
    return;
  }

  // What no mark's log was found in, as it was said before.
  for (std::size_t i = 0; i < unfound.size(); ++i) {
    const Unfound& u = unfound[i];
    if (u.mark == nullptr) continue;
    const LogMark& mark = *u.mark;
    if (u.changed && live_changed == i) {
      if (!live->claimed) {
        live->claimed = true;
        warnings_.push_back(CountedAgainWords(live_.name, mark));
      }
      continue;
    }
    if (u.changed && u.named != nullptr) {
      if (!u.named->claimed) {
        warnings_.push_back(CountedAgainWords(u.named->name, mark));
        Follow(*u.named, mark, 0, std::nullopt);
      }
      continue;
    }
    if (SameIgnoringCase(mark.name, live_.entry)) {
      // The live log the record knew is not the one there now.
      if (mark.counted > 0 && live_missing_) {
        warnings_.push_back("tallo: no " + live_.name + ", though the night record counted " +
                            Records(mark.counted) +
                            " of one: what the board wrote into it since is not counted");
      } else if (mark.counted > 0) {
        warnings_.push_back("tallo: " + live_.name + ": not the log the night record counted " +
                            Records(mark.counted) +
                            " of (was it replaced?): counted from its start");
      }
      continue;
    }
    if (u.named != nullptr && !u.named->claimed) {
      warnings_.push_back("tallo: " + mark.name +
                          ": not the log the night record follows (was it replaced?): no longer "
                          "followed");
    }
    // Gone: moved or removed, the sysop's to keep.
  }

  // Dated logs of nights after the record's, put back from a backup or
  // never lost: counted from their start, once; then the record knows them.
  if (later_nights) {
    for (const std::string& name : standing) {
      if (!OfALaterNight(name, marks.night)) continue;
      Candidate* c = Open(name);
      if (c == nullptr || c->claimed) continue;
      bool known = false;
      for (const FollowedLog& log : night_.followed) {
        known = known || (log.mark.device == c->status.device && log.mark.inode == c->status.inode);
      }
      if (known) continue;
      warnings_.push_back("tallo: " + name + ": a dated log of a night after the night record's (" +
                          marks.night + "): counted from its start");
      LogMark mark;
      mark.name = name;
      Follow(*c, mark, 0, ContentHashState{});
    }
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
  MarkTeller(fs, board, identity, live, live_missing, night, warnings).Tell();
}

}  // namespace tallo

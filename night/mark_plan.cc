// Planning where each caller log is counted from.
#include "night/mark_plan.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/file_names.h"
#include "night/log_marks.h"
#include "night/night_plan.h"
#include "scan/download_record.h"

namespace tallo {
namespace {

std::string Records(std::int64_t counted) {
  const std::int64_t n = counted / kCallerRecordLength;
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

std::string CountedAgainWords(const std::string& name, const LogMark& mark) {
  return "tallo: " + name + ": shorter than, or changed within, the " + Records(mark.counted) +
         " the night record counted of it: counted again from its start";
}

// A file the marks may be found in, as the plan knows it.
struct Candidate {
  std::string name;
  FileStatus status;
  bool claimed = false;  // the file of a mark
};

class Planner {
 public:
  Planner(const NightMarks& marks, const LiveLogFacts& live, const std::string& record_entry,
          MarkFacts& facts, std::vector<std::string>& words)
      : marks_(marks),
        live_facts_(live),
        record_entry_(record_entry),
        facts_(facts),
        words_(words) {}

  MarkPlan Plan();

 private:
  Candidate* Open(const std::string& name);
  // `name` is how a failure to read names the file.
  bool AtRecordEnd(const std::string& name, const LogMark& mark);
  void Follow(Candidate& file, const LogMark& mark, std::int64_t from,
              std::optional<ContentHashState> from_hash);
  bool ByContent(Candidate& file, const LogMark& mark);
  void Forget(Candidate* candidate);
  MarkPlan Damaged();
  const std::string& Shown(const Candidate& file) const {
    return live_ && &file == &*live_ ? live_facts_.shown : file.name;
  }

  const NightMarks& marks_;
  const LiveLogFacts& live_facts_;
  const std::string& record_entry_;
  MarkFacts& facts_;
  std::vector<std::string>& words_;
  std::optional<Candidate> live_;
  std::map<std::string, Candidate> opened_;
  MarkPlan plan_;
  bool damaged_ = false;
};

Candidate* Planner::Open(const std::string& name) {
  auto it = opened_.find(name);
  if (it != opened_.end()) return &it->second;
  std::optional<FileStatus> status = facts_.Open(name);
  if (!status) return nullptr;
  Candidate& candidate = opened_[name];
  candidate.name = name;
  candidate.status = *status;
  return &candidate;
}

bool Planner::AtRecordEnd(const std::string& name, const LogMark& mark) {
  if (facts_.AtRecordEnd(name, mark)) return true;
  damaged_ = true;
  return false;
}

void Planner::Follow(Candidate& file, const LogMark& mark, std::int64_t from,
                     std::optional<ContentHashState> from_hash) {
  file.claimed = true;
  PlannedLog log;
  log.name = file.name;
  log.mark = mark;
  // As the file is known now, wherever it came from.
  log.mark.device = file.status.device;
  log.mark.inode = file.status.inode;
  log.mark.name = file.name;
  log.from = from;
  log.from_hash = from_hash;
  plan_.followed.push_back(std::move(log));
}

// Whether `file` holds what `mark` counted, by the hash of it all.
bool Planner::ByContent(Candidate& file, const LogMark& mark) {
  if (file.claimed) return false;
  return facts_.HoldsByHash(file.name, mark) && AtRecordEnd(file.name, mark);
}

void Planner::Forget(Candidate* candidate) {
  const std::string name = candidate->name;
  facts_.Unneeded(name);
  opened_.erase(name);
}

MarkPlan Planner::Damaged() {
  plan_.damaged = true;
  plan_.followed.clear();
  plan_.live_from = 0;
  plan_.live_from_hash.reset();
  words_.push_back(DamagedRecordWords(record_entry_, ", and the record made anew"));
  return std::move(plan_);
}

MarkPlan Planner::Plan() {
  const NightMarks& marks = marks_;
  const std::string& live_entry = live_facts_.entry;
  std::vector<std::string>& words = words_;
  if (live_facts_.status) {
    live_.emplace();
    live_->name = live_entry;
    live_->status = *live_facts_.status;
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
    if (live_ && !live_->claimed) {
      const MarkedFile verdict =
          JudgeMarkedFile(mark, live_->status, facts_.Fingerprint(live_facts_.shown, mark));
      if (verdict != MarkedFile::kNotTheMarks) {
        if (!AtRecordEnd(live_facts_.shown, mark)) break;
        if (verdict == MarkedFile::kSoughtByHash) {
          live_changed = unfound.size();
          unfound.push_back({&mark, nullptr, true});
          continue;
        }
        live_->claimed = true;
        if (verdict == MarkedFile::kCountedAgain) {
          words.push_back(CountedAgainWords(live_facts_.shown, mark));
          continue;
        }
        plan_.live_from = mark.counted;
        if (mark.hashed) plan_.live_from_hash = HashStateOf(mark);
        continue;
      }
    }
    if (SameIgnoringCase(mark.name, live_entry)) {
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
            : JudgeMarkedFile(mark, status, facts_.Fingerprint(named->name, mark));
    if (verdict == MarkedFile::kNotTheMarks) {
      unfound.push_back({&mark, named, false});
      continue;
    }
    if (!AtRecordEnd(named->name, mark)) break;
    switch (verdict) {
      case MarkedFile::kUnchanged:
        Follow(*named, mark, mark.counted, mark_hash);
        plan_.followed.back().unchanged = true;
        facts_.Done(named->name);
        break;
      case MarkedFile::kCountedOn:
        Follow(*named, mark, mark.counted, mark_hash);
        break;
      case MarkedFile::kCountedAgain:
        words.push_back(CountedAgainWords(named->name, mark));
        Follow(*named, mark, 0, std::nullopt);
        break;
      case MarkedFile::kSoughtByHash:
      case MarkedFile::kNotTheMarks:
        unfound.push_back({&mark, named, true});
        break;
    }
  }
  if (damaged_) return Damaged();

  // The dated logs standing where they are kept, for the marks not found
  // by inode and for those of nights after the record's.
  std::vector<std::string> standing;
  const bool later_nights = !marks.night.empty();
  const bool any_unfound = std::any_of(unfound.begin(), unfound.end(), [](const Unfound& u) {
    return u.mark->hashed && u.mark->counted > 0;
  });
  if (later_nights || any_unfound) standing = facts_.Standing();

  // A copy, a restore, a log moved: known by the hash of what was counted.
  // Candidates a mark names stay open for the words after; the others are
  // looked into one at a time, and let go when they hold no mark's bytes.
  std::set<const Candidate*> named;
  for (const Unfound& u : unfound) named.insert(u.named);
  Candidate* const live = live_ ? &*live_ : nullptr;
  for (Unfound& u : unfound) {
    const LogMark& mark = *u.mark;
    if (!mark.hashed || mark.counted == 0) continue;
    const bool live_named = live != nullptr && SameIgnoringCase(mark.name, live_entry);
    Candidate* found = nullptr;
    if (u.named != nullptr && ByContent(*u.named, mark)) found = u.named;
    if (found == nullptr && live_named && ByContent(*live, mark)) found = live;
    for (std::size_t i = 0; found == nullptr && !damaged_ && i < standing.size(); ++i) {
      Candidate* c = Open(standing[i]);
      if (c == nullptr) continue;
      if (ByContent(*c, mark)) {
        found = c;
      } else if (!c->claimed && named.count(c) == 0) {
        Forget(c);
      }
    }
    if (found == nullptr && !damaged_ && live != nullptr && !live_named && ByContent(*live, mark)) {
      found = live;
    }
    if (damaged_) break;
    if (found == nullptr) continue;
    u.mark = nullptr;
    if (!u.changed) {
      words.push_back("tallo: " + Shown(*found) + ": a copy of the log counted to record " +
                      std::to_string(mark.counted / kCallerRecordLength) +
                      ": counted on from there");
    }
    const ContentHashState state = HashStateOf(mark);
    if (found == live) {
      live->claimed = true;
      plan_.live_from = mark.counted;
      plan_.live_from_hash = state;
    } else {
      Follow(*found, mark, mark.counted, state);
    }
  }
  if (damaged_) return Damaged();

  // What no mark's log was found in, as it was said before.
  for (std::size_t i = 0; i < unfound.size(); ++i) {
    const Unfound& u = unfound[i];
    if (u.mark == nullptr) continue;
    const LogMark& mark = *u.mark;
    if (u.changed && live_changed == i) {
      if (!live->claimed) {
        live->claimed = true;
        words.push_back(CountedAgainWords(live_facts_.shown, mark));
      }
      continue;
    }
    if (u.changed && u.named != nullptr) {
      if (!u.named->claimed) {
        words.push_back(CountedAgainWords(u.named->name, mark));
        Follow(*u.named, mark, 0, std::nullopt);
      }
      continue;
    }
    if (SameIgnoringCase(mark.name, live_entry)) {
      // The live log the record knew is not the one there now.
      if (mark.counted > 0 && live == nullptr) {
        words.push_back("tallo: no " + live_facts_.shown + ", though the night record counted " +
                        Records(mark.counted) +
                        " of one: what the board wrote into it since is not counted");
      } else if (mark.counted > 0) {
        words.push_back("tallo: " + live_facts_.shown + ": not the log the night record counted " +
                        Records(mark.counted) + " of (was it replaced?): counted from its start");
      }
      continue;
    }
    if (u.named != nullptr && !u.named->claimed) {
      words.push_back("tallo: " + mark.name +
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
      for (const PlannedLog& log : plan_.followed) {
        known = known || (log.mark.device == c->status.device && log.mark.inode == c->status.inode);
      }
      if (known) continue;
      words.push_back("tallo: " + name + ": a dated log of a night after the night record's (" +
                      marks.night + "): counted from its start");
      LogMark mark;
      mark.name = name;
      Follow(*c, mark, 0, ContentHashState{});
    }
  }
  return std::move(plan_);
}

}  // namespace

std::string DamagedRecordWords(const std::string& name, const std::string& made_anew) {
  return "tallo: " + name +
         ": not a night record tallo could have written (damaged?): every caller log counted "
         "from its start" +
         made_anew;
}

MarkPlan PlanMarks(const NightMarks& marks, const LiveLogFacts& live,
                   const std::string& record_entry, MarkFacts& facts,
                   std::vector<std::string>& words) {
  return Planner(marks, live, record_entry, facts, words).Plan();
}

}  // namespace tallo

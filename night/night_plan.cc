// The night's decisions.
#include "night/night_plan.h"

#include "base/file_names.h"
#include "night/log_marks.h"

namespace tallo {

bool AsTheMarkLeftIt(const LogMark& mark, const FileStatus& status) {
  return mark.hashed && status.SameFile({mark.device, mark.inode}) && status.size == mark.counted;
}

MarkedFile JudgeMarkedFile(const LogMark& mark, const FileStatus& status,
                           std::optional<std::uint64_t> fingerprint) {
  if (!IsFileOfMark(mark, status, fingerprint)) return MarkedFile::kNotTheMarks;
  if (CountedPartIntact(mark, status, fingerprint)) return MarkedFile::kCountedOn;
  // A file on the inode a removed log freed, a copy put there, or the log
  // itself cut: a mark with a hash can tell them apart.
  return mark.hashed ? MarkedFile::kSoughtByHash : MarkedFile::kCountedAgain;
}

bool OfALaterNight(std::string_view name, const std::string& record_night) {
  if (record_night.empty() || name.size() < 8) return false;
  return DateInDatedName(name) > record_night;
}

bool BoardStillWritesInto(const FollowedLog& log) {
  return log.records > 0 && log.mark.night_seen > 0 && log.length > log.mark.night_seen &&
         log.from == log.mark.counted;
}

bool WrittenSinceTheNightBefore(const FollowedLog& log) { return log.length > log.mark.night_seen; }

}  // namespace tallo

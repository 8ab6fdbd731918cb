// The run's warnings, worded and written.
#include "driver/run_warnings.h"

#include "base/cp437.h"
#include "base/stop_signals.h"
#include "driver/standard_error.h"
#include "store/count_file_format.h"

namespace tallo {

// Words the warnings a run collects and writes them to standard error at the end. The WarnOf
// functions print nothing: they append finished messages to the caller's vector, which is the only
// state they share, and ShowWarnings later hands that vector over whole, in the order of the
// calls. Where a function takes `dry_run`, the flag only turns the wording from what happened to
// what would happen; the caller decides whether a warning is due.
void WarnOfCreatedCallersLog(std::vector<std::string>& warnings, const std::string& log_name) {
  warnings.push_back("tallo: " + log_name +
                     ": not found, created empty; is this the board's directory?");
}

// `not_stored` may be zero: the count has then reached the maximum without losing anything yet,
// and the message speaks of the next downloads instead of a number.
void WarnOfCappedCount(std::vector<std::string>& warnings, const std::string& name,
                       std::int64_t not_stored, bool dry_run) {
  // Shown as the list shows it, so that the file can be found there.
  std::string shown;
  AppendBoardTextInUtf8(shown, name);
  std::string lost = "its next downloads";
  if (not_stored > 0) {
    lost = std::to_string(not_stored) + (not_stored == 1 ? " download of it" : " downloads of it");
  }
  // The verb must agree with `lost`: 1 gives "1 download of it is not stored", 3 gives "3
  // downloads of it are not stored", and 0 takes the plural too, for "its next downloads are not
  // stored".
  const char* verb = dry_run ? " would not be" : not_stored == 1 ? " is not" : " are not";
  warnings.push_back("tallo: " + shown + ": count at " + std::to_string(kMaxCount) +
                     ", the count file's largest: it stays there, and " + lost + verb + " stored");
}

void WarnOfMissingCallersLog(std::vector<std::string>& warnings, const std::string& log_name) {
  warnings.push_back("tallo: " + log_name +
                     ": not found (a run would create it empty); is this the board's directory?");
}

// Adds one message for each stray, so an empty list adds none.
void WarnOfStraysLeft(std::vector<std::string>& warnings, const std::vector<std::string>& strays) {
  for (const std::string& stray : strays) {
    warnings.push_back("tallo: " + stray +
                       ": a new file a stopped run left, held by another program's lock (a "
                       "reader of it), left in place: a later run removes it once that program "
                       "lets it go");
  }
}

// `refusal` is used as it comes, without the "tallo: " that the other messages here are given, so
// it must already be a complete opening.
void WarnOfRefusedRun(std::vector<std::string>& warnings, const std::string& refusal,
                      const std::string& user) {
  warnings.push_back(refusal + "; a run as " + user + " would be refused");
}

void WarnOfBoardWritingDatedLog(std::vector<std::string>& warnings, const std::string& log_name,
                                std::int64_t records, bool dry_run) {
  warnings.push_back("tallo: " + log_name +
                     ": the board still writes into it, through a descriptor it opened before "
                     "the log was set aside (" +
                     std::to_string(records) + (records == 1 ? " record" : " records") +
                     (dry_run ? " would be" : "") +
                     " counted from it by this run); the night record follows it for as long as "
                     "it stands (restart the board after the night to have it write the new log)");
}

// The text states that the counts are saved, so this belongs after a commit that succeeded.
// `set_aside` changes only the noun.
void WarnOfHeldStopSignal(std::vector<std::string>& warnings, int signal_number, bool set_aside) {
  const std::string what = set_aside ? "night" : "run";
  warnings.push_back(std::string("tallo: ") + StopSignalName(signal_number) + " came during the " +
                     what + "'s commit: it waited until the " + what +
                     " was done (the counts are saved)");
}

// `scan.skips` may list fewer places than `scan.skip_count` counts; the rest are summed up in one
// closing message.
void WarnOfSkippedBytes(std::vector<std::string>& warnings, const std::string& log_name,
                        const CallersLogScan& scan, bool dry_run) {
  const char* skipped = dry_run ? " would be skipped" : " skipped";
  for (const SkippedBytes& skip : scan.skips) {
    warnings.push_back(
        "tallo: " + log_name + ": " + std::to_string(skip.bytes) +
        (skip.bytes == 1 ? " byte" : " bytes") + " at byte offset " + std::to_string(skip.offset) +
        skipped + ", not a whole record (one cut short, or split by another writer): " +
        (dry_run ? "a run would count on" : "counted on") + " from the next whole record");
  }
  // With `skip_count` 12, ten listed skips of 300 bytes together and `skipped_bytes` 340, the
  // closing message tells of 2 more broken places, 40 bytes in all. When every place is listed,
  // nothing is added.
  const std::int64_t unlisted = scan.skip_count - static_cast<std::int64_t>(scan.skips.size());
  if (unlisted <= 0) return;
  std::int64_t unlisted_bytes = scan.skipped_bytes;
  for (const SkippedBytes& skip : scan.skips) unlisted_bytes -= skip.bytes;
  warnings.push_back("tallo: " + log_name + ": " + std::to_string(unlisted) + " more " +
                     (unlisted == 1 ? "broken place" : "broken places") + ", " +
                     std::to_string(unlisted_bytes) + (unlisted_bytes == 1 ? " byte" : " bytes") +
                     " in all," + skipped + " alike");
}

// With no warnings, standard error is not touched at all.
void ShowWarnings(const std::vector<std::string>& warnings) {
  // A standard error that cannot be written leaves the status the run's own.
  if (!warnings.empty()) WriteToStandardError(warnings, Priority::kWarning);
}

}  // namespace tallo

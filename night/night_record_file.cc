// Working out, writing and renaming the record a run leaves.
#include "night/night_record_file.h"

#include <algorithm>
#include <span>

#include "base/file_names.h"

namespace tallo {
namespace {

// Works out the marks a run leaves and carries them to disk in steps that share the night state.
// RecordAfterCounting builds the record without touching a file; the writing step takes its text
// from `night.written` and leaves the new file open in `night.new_record`, which the renaming step
// then puts in place. The last step may change a mark and go through writing and renaming again,
// so it must come after the first rename. These codes tell the file helpers which step called
// them.
enum Location {
  kLocWriteNightRecord = 7105,
  kLocRenameNightRecord = 7106,
  kLocUpdateNightRecord = 7107,
  kLocRenameUpdatedRecord = 7108,
};

// The record `night.written` as a new file beside the old one, given
// `rights`, on stable storage.
void WriteNewRecordFile(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                        const NewFileRights& rights, NightState& night, int location) {
  CreateReplacement(fs, night.new_record, board.fd, board_path, night.record_entry,
                    kNewRecordSuffix, night.record_entry, rights, location);
  // The text is held in a variable because the span passed on views its bytes without owning them.
  const std::string text = NightRecordText(night.written);
  WriteReplacementBytes(fs, night.new_record,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        location);
  // The bytes must be on stable storage before any rename, or a crash could leave the record's
  // name on a file whose contents never arrived.
  SyncReplacement(fs, night.new_record, location);
}

LogMark MarkOf(const FileStatus& status, std::int64_t counted, std::int64_t night_seen,
               std::uint64_t fingerprint, const ContentHashState& hash_state, std::uint64_t hash,
               const std::string& name) {
  LogMark mark;
  // Device and inode are all that is taken of the status, so a caller may pass one with nothing
  // else filled in.
  mark.device = status.device;
  mark.inode = status.inode;
  mark.counted = counted;
  mark.night_seen = night_seen;
  mark.fingerprint = fingerprint;
  mark.hashed = true;
  mark.hash_chain = hash_state.chain;
  mark.hash = hash;
  mark.name = name;
  return mark;
}

// The hash of no bytes, as a new log's mark keeps it.
std::uint64_t EmptyHash() { return ContentHasher().Digest(); }

}  // namespace

NightRecord RecordAfterCounting(const NightState& night, bool night_run, std::uint64_t counts_hash,
                                std::int64_t counts_length,
                                const std::optional<FileStatus>& new_log) {
  const LiveCounted& live = night.live;
  NightRecord record;
  record.before.counts_hash = night.counts_hash;
  record.before.counts_length = night.counts_length;
  // Without marks in force the record before has no logs and no night; a run by hand then leaves
  // the night empty, while a night sets its own.
  if (night.in_force) {
    record.before.logs = night.in_force->logs;
    record.before.night = night.in_force->night;
  }
  record.current.counts_hash = counts_hash;
  record.current.counts_length = counts_length;
  // A night that runs on an earlier date than the record's never makes
  // the record younger than the dated logs it knows.
  record.current.night = record.before.night;
  // Dates written YYYYMMDD sort as text: "20270103" does not replace "20270109", and any date
  // replaces an empty night.
  if (night_run && night.tonight > record.current.night) record.current.night = night.tonight;
  for (const FollowedLog& log : night.followed) {
    // A mark goes only with its log: one --keep removes tonight.
    const bool removed = std::any_of(
        night.pruning.choice.chosen.begin(), night.pruning.choice.chosen.end(),
        [&](const std::string& entry) { return night.place.NameOf(entry) == log.mark.name; });
    if (removed) continue;
    if (log.unchanged) {
      LogMark mark = log.mark;
      // The fingerprint and hashes stay as the mark had them, since nothing was counted anew.
      if (night_run) mark.night_seen = log.length;
      record.current.logs.push_back(mark);
      continue;
    }
    FileStatus status;
    status.device = log.mark.device;
    status.inode = log.mark.inode;
    // A night moves the measure to the length it found; a run by hand keeps the old one. With a
    // log grown from 400 to 560, a night records 560, but a run by hand leaves 400, so the next
    // night still sees 560 > 400 and spares the log.
    record.current.logs.push_back(MarkOf(status, log.counted,
                                         night_run ? log.length : log.mark.night_seen,
                                         log.fingerprint, log.hash_state, log.hash, log.mark.name));
  }
  if (live.missing) return record;
  if (new_log) {
    // The file counted as the live log is marked under its dated name, measured at its full
    // length, which may lie beyond the counted part when the last record is unfinished.
    record.current.logs.push_back(MarkOf(live.status, live.counted, live.length, live.fingerprint,
                                         live.hash_state, live.hash, night.aside.dated_name));
    record.current.logs.push_back(MarkOf(*new_log, 0, 0, 0, {}, EmptyHash(), live.entry));
  } else {
    // A night's measure of 0 says that no night has measured this log; BoardStillWritesInto tells
    // nothing of such a log.
    record.current.logs.push_back(MarkOf(live.status, live.counted, 0, live.fingerprint,
                                         live.hash_state, live.hash, live.entry));
  }
  return record;
}

void WriteNightRecord(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                      const NewFileRights& rights, NightState& night) {
  WriteNewRecordFile(fs, board, board_path, rights, night, kLocWriteNightRecord);
}

void PutNightRecordInPlace(FileSystem& fs, NightState& night) {
  PutReplacementInPlace(fs, night.new_record, kLocRenameNightRecord);
}

void BringNightRecordUpToDate(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                              const NewFileRights& rights, std::int64_t length_at_rename,
                              NightState& night) {
  bool changed = false;
  for (LogMark& mark : night.written.current.logs) {
    // Only the log set aside tonight is measured again, and a mark already at this length needs no
    // second write.
    if (mark.name != night.aside.dated_name || mark.night_seen == length_at_rename) continue;
    mark.night_seen = length_at_rename;
    changed = true;
  }
  if (!changed) return;
  // The record the run renamed in is the one replaced: its rights, ACL
  // and all, go to the new one.
  NewFileRights again = rights;
  // The descriptor still refers to the file just renamed into place. Its status must be read
  // before the next line closes it, and the close must come before `night.new_record` is used for
  // another file.
  again.acl_from = StatusOf(fs, night.new_record.out, kLocUpdateNightRecord);
  CloseFile(fs, night.new_record.out, kLocUpdateNightRecord);
  // Writes `night.written` whole again, now with the new measure; the counts and hashes in it are
  // the same.
  WriteNewRecordFile(fs, board, board_path, again, night, kLocUpdateNightRecord);
  PutReplacementInPlace(fs, night.new_record, kLocRenameUpdatedRecord);
}

}  // namespace tallo

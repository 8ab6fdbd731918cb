// The run's steps, in their fixed order, and the one place where a failure
// ends the run: reported, every file closed and the new files taken back, so
// that a run that fails before its commit leaves the count file and the
// bulletin as they were.
#include "driver/run.h"

#include <cerrno>
#include <initializer_list>
#include <new>
#include <optional>
#include <vector>

#include "base/failure.h"
#include "base/file_names.h"
#include "base/path_guard.h"
#include "bulletin/bulletin_writer.h"
#include "driver/count_list.h"
#include "driver/dry_run.h"
#include "driver/error_report.h"
#include "driver/log_set_aside.h"
#include "driver/run_warnings.h"
#include "driver/write_refusal.h"
#include "night/run_lock.h"
#include "rank/rank_keys.h"
#include "rank/ranked_list.h"
#include "scan/callers_log_scan.h"
#include "scan/download_record.h"
#include "screens/break_key.h"
#include "screens/screens.h"
#include "store/count_file_format.h"

namespace tallo {
namespace {

enum Location {
  kLocOpenCallersLog = 1101,
  kLocOpenCountFile = 1102,
  kLocCreateRankedList = 1104,
  kLocOpenBulletin = 1105,
  kLocIdentifyBulletin = 1106,
  kLocBulletinIsBoardFile = 1107,
  kLocCreateBulletin = 1108,
  kLocSyncCountFile = 1109,
  kLocFlushBulletin = 1110,
  kLocSyncBulletin = 1111,
  kLocDeleteRankedList = 1116,
  kLocOutOfMemory = 1117,
  kLocIdentifyBoardFile = 1118,
  kLocSyncBoardDirectory = 1119,
  kLocSyncBulletinDirectory = 1120,
  kLocOpenBoard = 1122,
  kLocCreateCountFile = 1123,
  kLocWriteCountFile = 1124,
  kLocRenameBulletin = 1125,
  kLocRenameCountFile = 1126,
  kLocMatchBoardFiles = 1160,
  kLocBulletinNamedAsBoardFile = 1171,
  kLocBoardNotWritable = 1172,
  kLocBulletinDirNotWritable = 1173,
  kLocMakeCallersLog = 1174,
  kLocNoBoardInDirectory = 1175,
};

// What a run that failed before its commit says of the board, where the
// failure may look like damage.
constexpr char kNothingChangedWords[] =
    " (nothing changed: the counts and the bulletin are as they were)";

}  // namespace

void OpenBoardOnce(RunState& state, int location) {
  if (state.board.fd >= 0) return;
  TakeDescriptor(state.board, state.fs.OpenDirectory(kWorkingDirectory, state.board_dir),
                 kWorkingDirectory, state.board_dir, state.board_dir, location);
}

bool OpenBoardFile(FileSystem& fs, const OpenFile& board, RecordFile& file,
                   const std::string& entry, std::int64_t record_length,
                   const RunIdentity* links_followed_as, int location) {
  int fd = links_followed_as != nullptr
               ? GuardedWalk(fs, *links_followed_as, location).OpenForReading(board.fd, entry, ".")
               : fs.OpenAt(board.fd, entry, OpenMode::kReadNoFollow);
  const bool missing = fd == -ENOENT;
  if (missing) {
    // The name stands, yet names nothing: a link to a missing file, which
    // is not made through the link.
    FileStatus status;
    int rc = fs.StatusAt(board.fd, entry, &status);
    if (rc == 0) {
      FailRun(kErrFileNotFound, location,
              "tallo: " + entry + ": a symbolic link to a file that does not exist");
    }
    if (rc != -ENOENT) FailRunForErrno(-rc, location, entry);
    fd = fs.CreateUnnamed(entry);
  }
  if (fd == -ELOOP && links_followed_as == nullptr) {
    FailRun(kErrBadFileName, location, "tallo: " + entry + ": a symbolic link, not a regular file");
  }
  TakeDescriptor(file, fd, board.fd, entry, entry, location);
  file.record_length = record_length;
  if (!StatusOf(fs, file, location).IsRegular()) {
    FailRun(kErrBadFileName, location, "tallo: " + entry + ": not a regular file");
  }
  return missing;
}

BoardNames MatchBoardNames(FileSystem& fs, const OpenFile& board, const std::string& board_dir,
                           int location) {
  std::vector<std::string> names =
      MatchFileNamesOnce(fs, board.fd, board_dir, kBoardFileNames, location);
  return {names[0], names[1], names[2], names[3]};
}

void RefuseDirectoryWithoutBoard(const RunState& state, const BoardNames& names, int location) {
  if (!state.board_named) return;
  for (const std::string* entry : {&names.callers_log, &names.count_file}) {
    FileStatus status;
    int rc = state.fs.StatusAt(state.board.fd, *entry, &status);
    if (rc == 0) return;
    if (rc != -ENOENT) FailRunForErrno(-rc, location, *entry);
  }
  FailRun(kErrFileNotFound, location,
          "tallo: no caller log or count file in " + state.board_path +
              ", nothing counted or made; is it the board's directory? (a new board is made by "
              "a run started in it, without -C)");
}

namespace {
// A file or directory this run may not write is left as it is: a run is
// refused before anything is made. A run that changes nothing needs only to
// read: it says in one line what a run would be refused, and goes on.
void RefuseUnwritable(RunState& state, int dir, const std::string& entry, const FileStatus& status,
                      const std::string& name, int location) {
  RunFailure refusal =
      WriteRefusal(state.fs, dir, entry, status, name, state.identity.uid, location);
  if (refusal.error == 0) return;
  const bool refused = refusal.error == kErrAccessDenied || refusal.error == kErrWriteProtected;
  if (!refused || !state.ChangesNothing()) {
    FailRun(refusal.error, refusal.location, refusal.words);
  }
  if (state.refusal_told) return;
  state.refusal_told = true;
  WarnOfRefusedRun(state.warnings, refusal.words, UserShown(state.identity.uid));
}

// A count file that stands already must be one this run may write; one
// still to be made is the run's own. So must the board's directory, where
// the new count file and "dnld.log" are made.
void RefuseUnwritableBoard(RunState& state, const std::string& count_file) {
  FileStatus found;
  int rc = state.fs.StatusAt(state.board.fd, count_file, &found);
  if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocOpenCountFile, count_file);
  if (rc == 0 && found.IsRegular()) {
    RefuseUnwritable(state, state.board.fd, count_file, found, count_file, kLocOpenCountFile);
  }
  RefuseUnwritable(state, state.board.fd, ".",
                   StatusOf(state.fs, state.board, kLocBoardNotWritable), state.board_path,
                   kLocBoardNotWritable);
}

// The bulletin's directory as messages name it.
std::string BulletinDirShown(const std::string& board_path, const std::string& bulletin_name) {
  return ShownBelow(board_path, SplitPath(bulletin_name).directory);
}

// Where the bulletin is written, found before anything is made: its
// directory (open in `bulletin_dir`, where links led) and its name there.
struct FoundBulletin {
  std::string entry;
  std::string dir_shown;  // the directory, as messages name it
  int handed = -1;        // the process's descriptor the name stands for, or -1
};

// A bulletin named as one of the board's files, in any letter case, in the
// board's directory would overwrite that file, tonight or on a later night
// when the names are matched anew.
void RefuseBulletinNamedAsBoardFile(FileSystem& fs, const OpenFile& board, const OpenFile& dir,
                                    const std::string& entry, const std::string& bulletin_name) {
  for (const char* board_file : kBoardFileNames) {
    if (!SameIgnoringCase(entry, board_file)) continue;
    FileStatus board_status = StatusOf(fs, board, kLocBulletinNamedAsBoardFile);
    if (!StatusOf(fs, dir, kLocBulletinNamedAsBoardFile).SameFile(board_status)) return;
    FailRun(kErrBadFileName, kLocBulletinNamedAsBoardFile,
            "tallo: " + bulletin_name + ": the name of the board's " + board_file +
                "; give the bulletin a name of its own");
  }
}

// Walks the bulletin's path by the guard, the directories' links and the
// last name's with one count, and judges where it ends: a directory, a
// board file's name, or a file there that is not a regular file, a device
// or a pipe, or one the run may not write, is refused here.
FoundBulletin FindBulletin(RunState& state) {
  FileSystem& fs = state.fs;
  const std::string& bulletin_name = state.bulletin_name;
  OpenFile& bulletin_dir = state.bulletin_dir;
  PathParts parts = SplitPath(bulletin_name);
  if (parts.last.empty() || parts.last == "." || parts.last == "..") {
    FailRunForErrno(EISDIR, kLocOpenBulletin, bulletin_name);
  }
  FoundBulletin found;
  // The caller's own descriptor: nothing to walk, nothing made beside it.
  found.handed = HandedDescriptorNamed(bulletin_name);
  if (found.handed >= 0) {
    state.bulletin_shown = bulletin_name;
    return found;
  }
  GuardedWalk walk(fs, state.identity, kLocOpenBulletin);
  walk.RefusePathsOthersMayChange("");
  found.dir_shown = BulletinDirShown(state.board_path, bulletin_name);
  TakeDescriptor(bulletin_dir,
                 walk.OpenDirectory(state.board.fd, parts.directory, state.board_path),
                 state.board.fd, parts.directory.empty() ? "." : parts.directory, bulletin_name,
                 kLocOpenBulletin);
  RefuseDirectoryOthersMayWrite(fs, bulletin_dir.fd, found.dir_shown, state.identity,
                                kLocOpenBulletin);
  found.entry = MatchFileName(fs, bulletin_dir.fd, bulletin_name, parts.last, kLocOpenBulletin);
  RefuseBulletinNamedAsBoardFile(fs, state.board, bulletin_dir, found.entry, bulletin_name);
  // What -v names: the file as its directory spells it.
  state.bulletin_shown = parts.directory.empty()          ? found.entry
                         : parts.directory.ends_with('/') ? parts.directory + found.entry
                                                          : parts.directory + "/" + found.entry;
  walk.FollowLinks(bulletin_dir, found.entry, bulletin_name, found.dir_shown);
  RefuseBulletinNamedAsBoardFile(fs, state.board, bulletin_dir, found.entry, bulletin_name);
  // The directory the bulletin is written in, where links led there.
  RefuseDirectoryForNewFiles(fs, bulletin_dir.fd, found.dir_shown, state.identity,
                             kLocOpenBulletin);
  FileStatus status;
  int rc = fs.StatusAt(bulletin_dir.fd, found.entry, &status);
  if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocIdentifyBulletin, bulletin_name);
  if (rc == 0 && status.IsDirectory()) FailRunForErrno(EISDIR, kLocOpenBulletin, bulletin_name);
  if (rc == 0 && status.IsRegular()) {
    RefuseUnwritable(state, bulletin_dir.fd, found.entry, status, bulletin_name, kLocOpenBulletin);
  }
  // A new bulletin is made beside the old one.
  if (rc != 0 || status.IsRegular()) {
    RefuseUnwritable(state, bulletin_dir.fd, ".",
                     StatusOf(fs, bulletin_dir, kLocBulletinDirNotWritable), found.dir_shown,
                     kLocBulletinDirNotWritable);
  }
  return found;
}

// Two of the board's files that are one file would lose the counts or the
// caller log, or publish one of them in the bulletin.
void RefuseFilesThatAreOne(FileSystem& fs, std::initializer_list<const OpenFile*> board_files,
                           const OpenFile& board, const std::string& ranked_list,
                           const std::string& bulletin_name,
                           const std::optional<FileStatus>& bulletin) {
  struct Known {
    const OpenFile* file;
    FileStatus status;
  };
  std::vector<Known> known;
  for (const OpenFile* file : board_files) {
    if (file->fd < 0) continue;  // not open in this kind of run
    FileStatus status = StatusOf(fs, *file, kLocIdentifyBoardFile);
    for (const Known& other : known) {
      if (other.status.SameFile(status)) {
        FailRun(kErrBadFileName, kLocIdentifyBoardFile,
                "tallo: " + file->name + " and " + other.file->name + " are one file");
      }
    }
    known.push_back({file, status});
  }
  if (!bulletin) return;
  for (const Known& other : known) {
    if (other.status.SameFile(*bulletin)) {
      FailRun(kErrBadFileName, kLocBulletinIsBoardFile,
              "tallo: " + bulletin_name + ": the bulletin would overwrite " + other.file->name);
    }
  }
  // "dnld.log" is made anew only once the bulletin is open: the one there
  // now is known by its name.
  FileStatus named;
  int rc = fs.StatusAt(board.fd, ranked_list, &named);
  if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocIdentifyBoardFile, ranked_list);
  if (rc == 0 && named.SameFile(*bulletin)) {
    FailRun(kErrBadFileName, kLocBulletinIsBoardFile,
            "tallo: " + bulletin_name + ": the bulletin would overwrite " + ranked_list);
  }
}

// Opens what the bulletin is written into: a device or a pipe with a reader
// as it is; else a new file beside the bulletin (where links point, when
// the bulletin is a link), which replaces it at the end. The name is the
// one FindBulletin found, where its links led, and is opened following no
// link.
void OpenBulletin(RunState& state, const FoundBulletin& found, const std::string& ranked_list) {
  ReplacementFile& bulletin = state.bulletin;
  auto refuse_files_that_are_one = [&](const std::optional<FileStatus>& status) {
    RefuseFilesThatAreOne(state.fs, {&state.callers_log, &state.count_file, &state.lock},
                          state.board, ranked_list, state.bulletin_name, status);
  };
  if (found.handed >= 0) {
    // Written into as the caller opened it: no new file, nothing to rename.
    FileStatus handed;
    int rc = state.fs.Status(found.handed, &handed);
    if (rc < 0) FailRunForErrno(-rc, kLocOpenBulletin, state.bulletin_name);
    refuse_files_that_are_one(handed);
    if (state.dry_run) {
      return OpenOwnFile(state.fs, bulletin.out, state.bulletin_name, kLocOpenBulletin);
    }
    TakeDescriptor(bulletin.out, state.fs.DuplicateDescriptor(found.handed), -1,
                   state.bulletin_name, state.bulletin_name, kLocOpenBulletin);
    StartTextFile(bulletin.out, /*sequential=*/true);
    return;
  }
  // Looked at again: a board file the run has made since may stand there.
  FileStatus status;
  int rc = state.fs.StatusAt(state.bulletin_dir.fd, found.entry, &status);
  if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocIdentifyBulletin, state.bulletin_name);
  std::optional<FileStatus> old;
  if (rc == 0) old = status;
  if (old && (old->IsCharacterDevice() || old->IsPipe())) {
    refuse_files_that_are_one(old);
    if (state.dry_run)
      return OpenOwnFile(state.fs, bulletin.out, state.bulletin_name, kLocOpenBulletin);
    // A pipe without a reader fails here at once (ENXIO) rather than hang.
    int fd = state.fs.OpenAt(state.bulletin_dir.fd, found.entry, OpenMode::kWriteExisting);
    if (fd == -ELOOP) fd = -ENOENT;  // a link put in its place: not the file judged
    if (fd != -ENOENT) {
      TakeDescriptor(bulletin.out, fd, state.bulletin_dir.fd, found.entry, state.bulletin_name,
                     kLocOpenBulletin);
    }
    // Another file put in its place since it was looked at is not written.
    if (fd == -ENOENT || !StatusOf(state.fs, bulletin.out, kLocOpenBulletin).SameFile(*old)) {
      FailRun(kErrBadFileName, kLocOpenBulletin,
              "tallo: " + state.bulletin_name + ": changed while being opened");
    }
    StartTextFile(bulletin.out, /*sequential=*/true);
    bulletin.target = found.entry;
    return;
  }
  if (old && !old->IsRegular()) {
    FailRun(kErrBadFileName, kLocOpenBulletin,
            "tallo: " + state.bulletin_name + ": not a file a bulletin can be written into");
  }
  refuse_files_that_are_one(old);
  if (IsNewFileName(found.entry)) {
    FailRun(kErrBadFileName, kLocOpenBulletin,
            "tallo: " + state.bulletin_name + ": a name tallo keeps for its new files");
  }
  if (state.dry_run)
    return OpenOwnFile(state.fs, bulletin.out, state.bulletin_name, kLocCreateBulletin);
  CreateReplacement(state.fs, bulletin, state.bulletin_dir.fd, found.dir_shown, found.entry,
                    kNewBulletinSuffix, state.bulletin_name, old, kLocCreateBulletin);
  WarnOfStraysLeft(state.warnings, bulletin.strays_left);
}

// A caller log that was missing is made, empty, only by a run that counts:
// a refused run leaves the directory as it was. One that the board made
// meanwhile, in any spelling, is the board's.
void MakeMissingCallersLog(RunState& state) {
  if (!state.callers_log_missing) return;
  std::string entry =
      MatchFileName(state.fs, state.board.fd, state.board_dir, kCallersLogName, kLocMakeCallersLog);
  if (entry != kCallersLogName) return;
  int fd = state.fs.OpenAt(state.board.fd, entry, OpenMode::kCreateNew);
  if (fd == -EEXIST) return;
  if (fd < 0) FailRunForErrno(-fd, kLocMakeCallersLog, entry);
  int rc = CloseDescriptor(state.fs, fd);
  if (rc < 0) FailRunForErrno(-rc, kLocMakeCallersLog, entry);
  WarnOfCreatedCallersLog(state.warnings, entry);
}

void SyncDirectoryOrFail(FileSystem& fs, const OpenFile& directory, int location) {
  int rc = fs.SyncDirectory(directory.fd);
  if (rc < 0) FailRunForErrno(-rc, location, directory.name);
}

// "dnld.log" is deleted only while its name still names this run's file: a
// run that started after the commit has its own by now.
void DeleteRankedList(FileSystem& fs, const OpenFile& board, const TextWriter& ranked_list) {
  FileStatus ours = StatusOf(fs, ranked_list, kLocDeleteRankedList);
  FileStatus named;
  int rc = fs.StatusAt(board.fd, ranked_list.entry, &named);
  if (rc == -ENOENT || (rc == 0 && !named.SameFile(ours))) return;
  if (rc == 0) rc = fs.RemoveAt(board.fd, ranked_list.entry);
  if (rc < 0 && rc != -ENOENT) {
    FailRunForErrno(-rc, kLocDeleteRankedList, ranked_list.name, /*must_exist=*/true);
  }
}

// The stages of a run's end, in their order. The new files are put on
// stable storage, then renamed into place, the count file last of the new
// files: that rename is the run's commit. The caller log is set aside right
// after it, one sync of the board's directory making both durable; then the
// board's late records move to the new log and "dnld.log" goes.
void WriteAndSyncNewFiles(RunState& state) {
  ReplacementFile& bulletin = state.bulletin;
  if (bulletin.out.sequential) {
    FlushText(state.fs, bulletin.out, kLocFlushBulletin);  // a device or a pipe
  } else {
    SyncReplacement(state.fs, bulletin, kLocSyncBulletin);
  }
  if (state.counts.Changed()) {
    // Only a run that holds the board's lock makes new count files there.
    state.new_counts.strays_ours_alone = true;
    CreateReplacement(state.fs, state.new_counts, state.board.fd, state.board_path,
                      state.count_file.entry, kNewCountFileSuffix, state.count_file.name,
                      state.count_file_missing ? std::nullopt
                                               : std::optional(StatusOf(state.fs, state.count_file,
                                                                        kLocCreateCountFile)),
                      kLocCreateCountFile);
    WriteReplacementBytes(state.fs, state.new_counts, state.counts.Bytes(), kLocWriteCountFile);
    SyncReplacement(state.fs, state.new_counts, kLocSyncCountFile);
  }
  MakeNewLog(state);
}

// The new bulletin is on stable storage in its place before the count file
// is renamed: a power loss then never leaves new counts with an old
// bulletin.
void RenameBulletin(RunState& state) {
  bool direct = state.bulletin.out.sequential;
  if (!direct) PutReplacementInPlace(state.fs, state.bulletin, kLocRenameBulletin);
  state.bulletin_in_place = true;
  if (!direct) SyncDirectoryOrFail(state.fs, state.bulletin_dir, kLocSyncBulletinDirectory);
}

void RenameCountFile(RunState& state) {
  if (state.counts.Changed()) {
    PutReplacementInPlace(state.fs, state.new_counts, kLocRenameCountFile);
    state.counts_in_place = true;
  }
  MakeMissingCallersLog(state);
}

void SyncBoardDirectory(RunState& state) {
  SyncDirectoryOrFail(state.fs, state.board, kLocSyncBoardDirectory);
  state.committed = true;
}

void RemoveRankedList(RunState& state) {
  DeleteRankedList(state.fs, state.board, state.ranked_list);
}

struct CommitStage {
  const char* name;  // what is done once it has run
  void (*run)(RunState&);
};

constexpr CommitStage kCommitStages[] = {
    {"new files written and synced", WriteAndSyncNewFiles},
    {"bulletin renamed", RenameBulletin},
    {"count file renamed", RenameCountFile},
    {"log set aside", SetLogAside},
    {"directories synced", SyncBoardDirectory},
    {"late records moved to the new log", MoveLateRecords},
    {"dnld.log removed", RemoveRankedList},
};

// Every stage, then every file closed, the count file and its lock last.
void CommitAndCloseAllFiles(RunState& state) {
  for (const CommitStage& stage : kCommitStages) stage.run(state);
  CloseRunFiles(state);
}

// What a failure at the run's end leaves, for its words.
std::string WhatIsCommitted(const RunState& state) {
  std::string by_hand = SetAsideByHand(state);
  if (!by_hand.empty()) by_hand = "; " + by_hand;
  if (state.committed) return " (the counts are saved" + by_hand + ")";
  if (state.counts_in_place) {
    return " (the new counts are in place but perhaps not yet on stable storage" + by_hand + ")";
  }
  if (state.bulletin_in_place) return " (the bulletin is new, the counts are as they were)";
  return "";
}

// After a failure every file is closed and the new files not yet in place
// are removed. The failure already reported is the run's one error; what
// goes wrong here is not reported again.
void CloseAllFilesAfterFailure(RunState& state) {
  AbandonReplacement(state.fs, state.bulletin);
  AbandonReplacement(state.fs, state.new_counts);
  AbandonReplacement(state.fs, state.aside.new_log);
  AbandonReplacement(state.fs, state.new_lock);
  for (const RunFile& run_file : RunFiles(state)) CloseRunFileQuietly(state.fs, run_file);
}

void RunSteps(RunState& state) {
  // Every name is found, and every refusal made, before anything is made.
  OpenBoardOnce(state, kLocOpenBoard);
  const BoardNames names =
      MatchBoardNames(state.fs, state.board, state.board_dir, kLocMatchBoardFiles);
  RefuseDirectoryWithoutBoard(state, names, kLocNoBoardInDirectory);
  const auto& [callers_log, count_file, ranked_list, lock_file] = names;
  RefuseUnwritableBoard(state, count_file);
  // The list writes no bulletin, and so looks for none.
  const bool bulletin_wanted = !state.list_counts;
  FoundBulletin bulletin;
  if (bulletin_wanted) {
    state.bulletin_name = state.command_tail.empty() ? kDefaultBulletinName : state.command_tail;
    bulletin = FindBulletin(state);
  }
  if (state.aside.wanted) RefuseLogThatCannotBeSetAside(state, callers_log);

  // The lock is the first thing a run makes, before the caller log is
  // opened: a run that sets it aside may be at work. A run that changes
  // nothing takes none: the count file it reads is only ever replaced
  // whole, by a rename.
  if (!state.ChangesNothing()) {
    TakeRunLock(state.fs, state.board, state.board_path, lock_file, state.identity, state.lock,
                state.new_lock);
  }

  // A log to be set aside is renamed itself: a link to it is refused. A
  // missing one is stood in for by an empty file of the run's own.
  state.callers_log_missing =
      OpenBoardFile(state.fs, state.board, state.callers_log, callers_log, kCallerRecordLength,
                    state.aside.wanted ? nullptr : &state.identity, kLocOpenCallersLog);
  if (state.callers_log_missing && state.ChangesNothing()) {
    WarnOfMissingCallersLog(state.warnings, callers_log);
  }
  // A missing count file too: the commit makes it.
  state.count_file_missing =
      OpenBoardFile(state.fs, state.board, state.count_file, count_file, kCountRecordLength,
                    /*links_followed_as=*/nullptr, kLocOpenCountFile);
  CountStore& counts = state.counts;
  counts.Load(state.fs, state.count_file);
  if (counts.NeedsHeader()) counts.SettleHeader(state.clock.TodayText());

  ShowStartupScreen(state.console, state.bulletin_name);
  std::int64_t files_before = CountedFiles(counts.Records());
  CallersLogScan scan = ScanCallersLog(state.fs, state.callers_log, [&](const FileKey& key) {
    counts.CountDownload(key, state.clock.TodayText());
  });
  state.night = {scan.records, scan.downloads, files_before, CountedFiles(counts.Records())};
  for (const CountStore::CappedCount& capped : counts.CappedCounts()) {
    WarnOfCappedCount(state.warnings, capped.name, capped.not_stored, state.dry_run);
    state.night.downloads -= capped.not_stored;
    state.night.not_stored += capped.not_stored;
  }
  RefuseOddCallersLog(state.callers_log, scan);
  NoteCountedLength(state, scan.records * kCallerRecordLength);

  // Nothing is made before the last refusal, the scan's.
  if (bulletin_wanted) {
    OpenBulletin(state, bulletin, ranked_list);
    if (state.dry_run) {
      OpenOwnFile(state.fs, state.ranked_list, ranked_list, kLocCreateRankedList);
    } else {
      CreateTextFile(state.fs, state.ranked_list, state.board.fd, ranked_list, ranked_list,
                     kLocCreateRankedList);
    }
    {
      std::vector<RankKey> keys = LoadRankKeys(counts.RecordsForRanking());
      SortRankKeys(keys);
      WriteRankedList(state.fs, state.ranked_list, keys);
    }
    TextReader list = ReadBack(state.ranked_list);
    TopEntries top = ReadTopEntries(state.fs, list);
    WriteBulletin(state.fs, state.bulletin.out, top, counts.StartDate(), state.clock.TodayText());
  }
  ShowClosingScreen(state.console);

  if (state.dry_run) {
    if (state.aside.wanted) state.warnings.push_back("tallo: " + SetAsideLine(state));
    return ShowDryRun(state);
  }
  CommitAndCloseAllFiles(state);
}

}  // namespace

int RunTallo(RunState& state) {
  RunFailure failure;
  try {
    if (state.list_counts && !state.dry_run) {
      ListCounts(state);
    } else {
      RunSteps(state);
    }
    return 0;
  } catch (const RunFailure& caught) {
    failure = caught;
  } catch (const std::bad_alloc&) {
    failure = {kErrOutOfMemory, kLocOutOfMemory, "tallo: out of memory"};
  } catch (const RunStop&) {
    // The break key: ended like a failure, without an error line.
    CloseAllFilesAfterFailure(state);
    return kStopExitStatus;
  }
  std::string committed = WhatIsCommitted(state);
  // A full disk leaves a sysop wondering what it has damaged: nothing.
  if (committed.empty() && failure.error == kErrDiskFull && !state.ChangesNothing()) {
    committed = kNothingChangedWords;
  }
  failure.words += committed;
  CloseAllFilesAfterFailure(state);
  ShowFailure(state.console, failure);
  return failure.error;
}

}  // namespace tallo

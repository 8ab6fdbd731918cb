// The run's steps, in their fixed order, and the one place where a failure
// ends the run: reported, every file closed and the new files taken back, so
// that a run that fails before its commit leaves the count file and the
// bulletin as they were.
#include "driver/run.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <new>
#include <optional>
#include <vector>

#include "base/accounts.h"
#include "base/content_hash.h"
#include "base/failure.h"
#include "base/file_names.h"
#include "base/new_file_rights.h"
#include "base/path_guard.h"
#include "base/stop_signals.h"
#include "bulletin/bulletin_writer.h"
#include "driver/bulletin_not_a_log.h"
#include "driver/count_list.h"
#include "driver/dry_run.h"
#include "driver/end_attributes.h"
#include "driver/error_report.h"
#include "driver/run_warnings.h"
#include "driver/web_page_file.h"
#include "night/dated_log_place.h"
#include "night/dated_log_pruning.h"
#include "night/dated_logs.h"
#include "night/log_marks.h"
#include "night/log_set_aside.h"
#include "night/night_plan.h"
#include "night/night_record_file.h"
#include "night/night_start.h"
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
  kLocNightRecordRights = 1189,
  kLocNewLogRights = 1183,
  kLocReserveDescriptors = 1176,
  kLocCountFollowedLog = 1177,
  kLocSyncRecordDirectory = 1178,
  kLocCountLiveLog = 1179,
  kLocMeasureDatedLog = 1180,
  kLocArchiveNotWritable = 7204,
  kLocSyncArchive = 7205,
  kLocPruneDatedLogs = 7206,
  kLocOpenWebPage = 1701,
  kLocIdentifyWebPage = 1702,
  kLocCreateWebPage = 1703,
  kLocWebPageDirNotWritable = 1704,
  kLocWebPageIsBulletin = 1705,
  kLocPutWebPageInPlace = 1706,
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
  return {names[0], names[1], names[2], names[3], names[4]};
}

void RefuseDirectoryWithoutBoard(const RunState& state, const BoardNames& names, int location) {
  if (!state.board_named) return;
  for (const std::string* entry : {&names.callers_log, &names.count_file, &names.night_record}) {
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
// The run's user as the decision of what it may make sees it.
RunUser RunUserOf(const RunIdentity& identity) {
  RunUser user = ProcessUser(identity.started_as_root);
  user.uid = identity.uid;
  return user;
}

// What the system says of the regular file `entry` of `dir`: none where no
// regular file stands (a missing one is made; anything else is refused
// where it is opened).
std::optional<FileFacts> FactsOfFile(FileSystem& fs, int dir, const std::string& entry,
                                     int location) {
  FileStatus status;
  int rc = fs.StatusAt(dir, entry, &status);
  if (rc == -ENOENT) return std::nullopt;
  if (rc < 0) FailRunForErrno(-rc, location, entry);
  if (!status.IsRegular()) return std::nullopt;
  return FileFacts{status, fs.CheckWritable(dir, entry)};
}

FileFacts FactsOfDirectory(FileSystem& fs, const OpenFile& dir, int location) {
  return {StatusOf(fs, dir, location), fs.CheckWritable(dir.fd, ".")};
}

// What the system gives the files the run makes in `dir`.
MadeAs FilesMadeIn(FileSystem& fs, const OpenFile& dir, const std::string& shown,
                   const RunUser& user, int location) {
  int one_owner = fs.GivesOneOwner(dir.fd);
  if (one_owner < 0) FailRunForErrno(-one_owner, location, shown);
  return FilesMadeAs(StatusOf(fs, dir, location), one_owner == 1, user);
}

// A file or directory this run may not write, or a new file it could not
// give its rights, is left as it is: a run is refused before anything is
// made. A dry run needs only to read: it goes on to show its preview, and
// then ends as the run would, with the same words and status. The list says
// in one line what a run would be refused, and goes on.
void Refuse(RunState& state, const RunFailure& refusal) {
  if (refusal.error == 0) return;
  const bool refused = refusal.error == kErrAccessDenied || refusal.error == kErrWriteProtected;
  // A night refused before it counts leaves its log for the next one.
  const std::string night =
      state.night.aside.Wanted() && refused
          ? "; nothing counted, " + state.log_entry + " stays for the next night"
          : "";
  if (!refused || !state.ChangesNothing()) {
    FailRun(refusal.error, refusal.location, refusal.words + night);
  }
  if (state.dry_run && !state.list_counts) {
    if (!state.refusal_held) {
      state.refusal_held = RunFailure{refusal.error, refusal.location, refusal.words + night};
      state.warnings_at_refusal = state.warnings.size();
    }
    return;
  }
  if (state.refusal_told) return;
  state.refusal_told = true;
  WarnOfRefusedRun(state.warnings, refusal.words, UserShown(state.identity.uid));
}

// What the run may make in the board's directory, and with which rights:
// the count file, the night record and, with --set-aside, the new log; and
// the directory itself, where they and "dnld.log" are made.
void DecideBoardFiles(RunState& state, const BoardNames& names) {
  FileSystem& fs = state.fs;
  const RunUser user = RunUserOf(state.identity);
  const MadeAs made_as = FilesMadeIn(fs, state.board, state.board_path, user, kLocBoardNotWritable);
  auto decide = [&](NewFileKind kind, const std::string& entry, int location) {
    NewFileRights rights = DecideNewFile(
        kind, entry, FactsOfFile(fs, state.board.fd, entry, location), made_as, user, location);
    Refuse(state, rights.refusal);
    return rights;
  };
  state.count_file_rights = decide(NewFileKind::kCountFile, names.count_file, kLocOpenCountFile);
  Refuse(state,
         WriteRefusal(state.board_path, FactsOfDirectory(fs, state.board, kLocBoardNotWritable),
                      user, kLocBoardNotWritable));
  state.record_rights =
      decide(NewFileKind::kNightRecord, names.night_record, kLocNightRecordRights);
  if (state.night.aside.Wanted()) {
    state.new_log_rights = decide(NewFileKind::kNewLog, names.callers_log, kLocNewLogRights);
  }
  // The archive, where the dated log is renamed and the old ones removed.
  const DatedLogPlace& place = state.night.place;
  if (place.IsArchive()) {
    Refuse(state,
           WriteRefusal(place.dir.name, FactsOfDirectory(fs, place.dir, kLocArchiveNotWritable),
                        user, kLocArchiveNotWritable));
  }
}

// The bulletin's directory as messages name it.
std::string BulletinDirShown(const std::string& board_path, const std::string& bulletin_name) {
  return ShownBelow(board_path, SplitPath(bulletin_name).directory);
}

// A file the run publishes, the bulletin or the web page, and the places
// that report its failures: each is found, judged and opened alike.
struct Published {
  const char* what;  // as messages name it
  const std::string& name;
  OpenFile& dir;
  ReplacementFile& file;
  NewFileRights& rights;
  std::string& shown;
  int open_location;
  int identify_location;
  int create_location;
  int dir_location;  // its directory not writable
  const char* suffix;
};

Published BulletinOf(RunState& state) {
  return {"bulletin",
          state.bulletin_name,
          state.bulletin_dir,
          state.bulletin,
          state.bulletin_rights,
          state.bulletin_shown,
          kLocOpenBulletin,
          kLocIdentifyBulletin,
          kLocCreateBulletin,
          kLocBulletinDirNotWritable,
          kNewBulletinSuffix};
}

Published WebPageOf(RunState& state) {
  WebPageFile& page = state.page;
  return {"web page",        page.name,
          page.dir,          page.file,
          page.rights,       page.shown,
          kLocOpenWebPage,   kLocIdentifyWebPage,
          kLocCreateWebPage, kLocWebPageDirNotWritable,
          kNewWebPageSuffix};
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
                                    const std::string& entry, const std::string& bulletin_name,
                                    const char* what) {
  for (const char* board_file : kBoardFileNames) {
    if (!SameIgnoringCase(entry, board_file)) continue;
    FileStatus board_status = StatusOf(fs, board, kLocBulletinNamedAsBoardFile);
    if (!StatusOf(fs, dir, kLocBulletinNamedAsBoardFile).SameFile(board_status)) return;
    FailRun(kErrBadFileName, kLocBulletinNamedAsBoardFile,
            "tallo: " + bulletin_name + ": the name of the board's " + board_file + "; give the " +
                what + " a name of its own");
  }
}

// Walks the path of the bulletin (or the web page) by the guard, the directories' links and the
// last name's with one count, and judges where it ends: a directory, a
// board file's name, or a file there that is not a regular file, a device
// or a pipe, or one the run may not write, is refused here.
FoundBulletin FindPublished(RunState& state, const Published& published) {
  FileSystem& fs = state.fs;
  const std::string& bulletin_name = published.name;
  OpenFile& bulletin_dir = published.dir;
  PathParts parts = SplitPath(bulletin_name);
  if (parts.last.empty() || parts.last == "." || parts.last == "..") {
    FailRunForErrno(EISDIR, published.open_location, bulletin_name);
  }
  FoundBulletin found;
  // The caller's own descriptor: nothing to walk, nothing made beside it.
  found.handed = HandedDescriptorNamed(bulletin_name);
  if (found.handed >= 0) {
    // Known open before anything is counted; a descriptor the run opened
    // itself was never handed to it.
    FileStatus handed;
    int rc = fs.Status(found.handed, &handed);
    if (rc == 0 && (found.handed == state.board.fd || found.handed == state.night.place.dir.fd)) {
      rc = -EBADF;
    }
    if (rc < 0) FailRunForErrno(-rc, published.open_location, bulletin_name);
    published.shown = bulletin_name;
    return found;
  }
  GuardedWalk walk(fs, state.identity, published.open_location);
  walk.RefusePathsOthersMayChange("");
  found.dir_shown = BulletinDirShown(state.board_path, bulletin_name);
  TakeDescriptor(bulletin_dir,
                 walk.OpenDirectory(state.board.fd, parts.directory, state.board_path),
                 state.board.fd, parts.directory.empty() ? "." : parts.directory, bulletin_name,
                 published.open_location);
  RefuseDirectoryOthersMayWrite(fs, bulletin_dir.fd, found.dir_shown, state.identity,
                                published.open_location);
  found.entry =
      MatchFileName(fs, bulletin_dir.fd, bulletin_name, parts.last, published.open_location);
  RefuseBulletinNamedAsBoardFile(fs, state.board, bulletin_dir, found.entry, bulletin_name,
                                 published.what);
  const std::string tonight =
      state.night.aside.Wanted() ? DatedLogName(state.log_entry, state.clock.TodayText()) : "";
  RefuseBulletinNamedAsDatedLog(fs, state.board, state.night.place, bulletin_dir, found.entry,
                                state.log_entry, tonight, bulletin_name, published.what);
  // What -v names: the file as its directory spells it.
  published.shown = parts.directory.empty()          ? found.entry
                    : parts.directory.ends_with('/') ? parts.directory + found.entry
                                                     : parts.directory + "/" + found.entry;
  walk.FollowLinks(bulletin_dir, found.entry, bulletin_name, found.dir_shown);
  RefuseBulletinNamedAsBoardFile(fs, state.board, bulletin_dir, found.entry, bulletin_name,
                                 published.what);
  RefuseBulletinNamedAsDatedLog(fs, state.board, state.night.place, bulletin_dir, found.entry,
                                state.log_entry, tonight, bulletin_name, published.what);
  // The directory the bulletin is written in, where links led there.
  RefuseDirectoryForNewFiles(fs, bulletin_dir.fd, found.dir_shown, state.identity,
                             published.open_location);
  FileStatus status;
  int rc = fs.StatusAt(bulletin_dir.fd, found.entry, &status);
  if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, published.identify_location, bulletin_name);
  if (rc == 0 && status.IsDirectory())
    FailRunForErrno(EISDIR, published.open_location, bulletin_name);
  // A new bulletin is made beside the old one.
  if (rc != 0 || status.IsRegular()) {
    RefusePublishedDirectoryThatStopsTheEnd(fs, bulletin_dir, found.dir_shown, published.what);
    const RunUser user = RunUserOf(state.identity);
    std::optional<FileFacts> old;
    if (rc == 0) old = FileFacts{status, fs.CheckWritable(bulletin_dir.fd, found.entry)};
    published.rights =
        DecideNewFile(NewFileKind::kBulletin, bulletin_name, old,
                      FilesMadeIn(fs, bulletin_dir, found.dir_shown, user, published.dir_location),
                      user, published.open_location);
    Refuse(state, published.rights.refusal);
    Refuse(state,
           WriteRefusal(found.dir_shown, FactsOfDirectory(fs, bulletin_dir, published.dir_location),
                        user, published.dir_location));
  }
  return found;
}

// The web page written over the bulletin, under its name in any letter case
// or through a link, would leave the board one of the two.
void RefusePageThatIsTheBulletin(RunState& state, const FoundBulletin& bulletin,
                                 const FoundBulletin& page) {
  FileSystem& fs = state.fs;
  if (state.list_counts) return;
  bool one = false;
  if (bulletin.handed >= 0 || page.handed >= 0) {
    one = bulletin.handed == page.handed;
  } else {
    one = SameIgnoringCase(bulletin.entry, page.entry) &&
          StatusOf(fs, state.bulletin_dir, kLocWebPageIsBulletin)
              .SameFile(StatusOf(fs, state.page.dir, kLocWebPageIsBulletin));
    FileStatus bulletin_status;
    FileStatus page_status;
    if (fs.StatusAt(state.bulletin_dir.fd, bulletin.entry, &bulletin_status) == 0 &&
        fs.StatusAt(state.page.dir.fd, page.entry, &page_status) == 0) {
      one = one || bulletin_status.SameFile(page_status);
    }
  }
  if (one) {
    FailRun(kErrBadFileName, kLocWebPageIsBulletin,
            "tallo: " + state.page.name + ": the web page would overwrite the bulletin " +
                state.bulletin_name);
  }
}

// Two of the board's files that are one file would lose the counts or the
// caller log, or publish one of them in the bulletin.
void RefuseFilesThatAreOne(FileSystem& fs, std::initializer_list<const OpenFile*> board_files,
                           const OpenFile& board, const std::string& ranked_list,
                           const std::string& bulletin_name,
                           const std::optional<FileStatus>& bulletin, const char* what) {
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
              "tallo: " + bulletin_name + ": the " + what + " would overwrite " + other.file->name);
    }
  }
  // "dnld.log" is made anew only once the bulletin is open: the one there
  // now is known by its name.
  FileStatus named;
  int rc = fs.StatusAt(board.fd, ranked_list, &named);
  if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocIdentifyBoardFile, ranked_list);
  if (rc == 0 && named.SameFile(*bulletin)) {
    FailRun(kErrBadFileName, kLocBulletinIsBoardFile,
            "tallo: " + bulletin_name + ": the " + what + " would overwrite " + ranked_list);
  }
}

// Opens what the bulletin (or the web page) is written into: a device or a pipe with a reader
// as it is; else a new file beside the bulletin (where links point, when
// the bulletin is a link), which replaces it at the end. The name is the
// one FindBulletin found, where its links led, and is opened following no
// link.
void OpenPublished(RunState& state, const Published& published, const FoundBulletin& found,
                   const std::string& ranked_list) {
  ReplacementFile& bulletin = published.file;
  const std::string& bulletin_name = published.name;
  OpenFile& bulletin_dir = published.dir;
  auto refuse_files_that_are_one = [&](const std::optional<FileStatus>& status) {
    RefuseFilesThatAreOne(state.fs, {&state.callers_log, &state.count_file, &state.night.lock},
                          state.board, ranked_list, bulletin_name, status, published.what);
    std::vector<LogMark> followed;
    for (const FollowedLog& log : state.night.followed) followed.push_back(log.mark);
    RefuseBulletinThatIsAFollowedLog(state.fs, state.board, state.identity, followed, bulletin_name,
                                     status, published.what);
  };
  if (found.handed >= 0) {
    // Written into as the caller opened it: no new file, nothing to rename.
    FileStatus handed;
    int rc = state.fs.Status(found.handed, &handed);
    if (rc < 0) FailRunForErrno(-rc, published.open_location, bulletin_name);
    refuse_files_that_are_one(handed);
    if (state.dry_run) {
      return OpenOwnFile(state.fs, bulletin.out, bulletin_name, published.open_location);
    }
    TakeDescriptor(bulletin.out, state.fs.DuplicateDescriptor(found.handed), -1, bulletin_name,
                   bulletin_name, published.open_location);
    StartTextFile(bulletin.out, /*sequential=*/true);
    return;
  }
  // Looked at again: a board file the run has made since may stand there.
  FileStatus status;
  int rc = state.fs.StatusAt(bulletin_dir.fd, found.entry, &status);
  if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, published.identify_location, bulletin_name);
  std::optional<FileStatus> old;
  if (rc == 0) old = status;
  if (old && (old->IsCharacterDevice() || old->IsPipe())) {
    refuse_files_that_are_one(old);
    if (state.dry_run)
      return OpenOwnFile(state.fs, bulletin.out, bulletin_name, published.open_location);
    // A pipe without a reader fails here at once (ENXIO) rather than hang.
    int fd = state.fs.OpenAt(bulletin_dir.fd, found.entry, OpenMode::kWriteExisting);
    if (fd == -ELOOP) fd = -ENOENT;  // a link put in its place: not the file judged
    if (fd != -ENOENT) {
      TakeDescriptor(bulletin.out, fd, bulletin_dir.fd, found.entry, bulletin_name,
                     published.open_location);
    }
    // Another file put in its place since it was looked at is not written.
    if (fd == -ENOENT ||
        !StatusOf(state.fs, bulletin.out, published.open_location).SameFile(*old)) {
      FailRun(kErrBadFileName, published.open_location,
              "tallo: " + bulletin_name + ": changed while being opened");
    }
    StartTextFile(bulletin.out, /*sequential=*/true);
    bulletin.target = found.entry;
    return;
  }
  if (old && !old->IsRegular()) {
    FailRun(
        kErrBadFileName, published.open_location,
        "tallo: " + bulletin_name + ": not a file a " + published.what + " can be written into");
  }
  refuse_files_that_are_one(old);
  if (IsNewFileName(found.entry)) {
    FailRun(kErrBadFileName, published.open_location,
            "tallo: " + bulletin_name + ": a name tallo keeps for its new files");
  }
  if (state.dry_run)
    return OpenOwnFile(state.fs, bulletin.out, bulletin_name, published.create_location);
  NewFileRights rights = published.rights;
  rights.acl_from = old;
  CreateReplacement(state.fs, bulletin, bulletin_dir.fd, found.dir_shown, found.entry,
                    published.suffix, bulletin_name, rights, published.create_location);
  WarnOfStraysLeft(state.warnings, bulletin.strays_left);
}

// A caller log that was missing is made, empty, only by a run that counts:
// a refused run leaves the directory as it was. One that the board made
// meanwhile, in any spelling, is the board's. A night leaves it to the
// board.
void MakeMissingCallersLog(RunState& state) {
  if (!state.callers_log_missing || state.night.aside.Wanted()) return;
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
void DeleteRankedList(FileSystem& fs, const OpenFile& board, const TextWriter& ranked_list,
                      int location) {
  FileStatus ours = StatusOf(fs, ranked_list, location);
  FileStatus named;
  int rc = fs.StatusAt(board.fd, ranked_list.entry, &named);
  if (rc == -ENOENT || (rc == 0 && !named.SameFile(ours))) return;
  if (rc == 0) rc = fs.RemoveAt(board.fd, ranked_list.entry);
  if (rc < 0 && rc != -ENOENT) {
    FailRunForErrno(-rc, location, ranked_list.name, /*must_exist=*/true);
  }
}

// Every descriptor the rest of a run holds at once, at most: "dnld.log",
// the new bulletin, web page, count file, log and record, and what a step opens for
// a moment. A run that could not have them all is refused before it counts
// rather than fail half way through its end.
constexpr int kDescriptorsAfterTheScan = 9;

void ReserveDescriptors(FileSystem& fs, const OpenFile& board) {
  std::vector<int> held;
  int failure = 0;
  while (held.size() < kDescriptorsAfterTheScan) {
    int fd = fs.OpenDirectory(board.fd, ".");
    if (fd < 0) {
      failure = fd;
      break;
    }
    held.push_back(fd);
  }
  for (int& fd : held) {
    int rc = CloseDescriptor(fs, fd);
    if (failure == 0) failure = rc;
  }
  if (failure == -EMFILE || failure == -ENFILE) {
    FailRun(kErrTooManyFiles, kLocReserveDescriptors,
            "tallo: too few file descriptors left to finish a run (is ulimit -n set low?): "
            "nothing counted");
  }
  if (failure < 0) FailRunForErrno(-failure, kLocReserveDescriptors, board.name);
}

// Counts the downloads of `log` from the byte `from` on, handing `hasher`
// (where there is one) the bytes as they are read.
CallersLogScan CountLog(RunState& state, const RecordFile& log, std::int64_t from,
                        std::optional<ContentHasher>& hasher) {
  CountStore& counts = state.counts;
  CallersLogScan scan = ScanCallersLog(
      state.fs, log, from,
      [&](const FileKey& key) { counts.CountDownload(key, state.clock.TodayText()); },
      hasher ? &*hasher : nullptr);
  RefuseOddCallersLog(log, scan);
  state.numbers.records += scan.records;
  state.numbers.downloads += scan.downloads;
  return scan;
}

// Where a log's counting starts, as -n and -v tell it for a board that
// keeps a night record (without one, every log is counted whole).
void TellStart(RunState& state, const std::string& name, std::int64_t from) {
  if (!state.night.KeepsRecord()) return;
  state.started.push_back(name + (state.dry_run ? " would be counted from " : " counted from ") +
                          RecordShown(from));
}

// The hash the counting of a log continues: from the state of the bytes
// before its counting started where it is known. None without a record to
// keep it.
std::optional<ContentHasher> HashToContinue(const std::optional<ContentHashState>& from_hash,
                                            bool keeps_record) {
  if (!keeps_record) return std::nullopt;
  return from_hash ? ContentHasher(*from_hash) : ContentHasher();
}

// The hash of the bytes [0, `counted`) of `log`, as the counting left
// `hasher`, read on to `counted` where it stopped short.
void HashCountedPart(FileSystem& fs, const RecordFile& log, std::optional<ContentHasher>& hasher,
                     std::int64_t counted, ContentHashState* state, std::uint64_t* hash,
                     int location) {
  if (!hasher) return;  // no record to keep it: not read for it
  int rc = HashLogUpTo(fs, log.fd, *hasher, counted);
  if (rc < 0) FailRunForErrno(-rc, location, log.name);
  *state = hasher->State();
  *hash = hasher->Digest();
}

// The dated logs the record follows, each from where the record left it,
// then the live log: the downloads in the order the board wrote them.
// Those the board wrote into since the last run, and the broken places
// passed over, are told of once every log is counted: a run refused on the
// way counts nothing from them.
void CountEveryLog(RunState& state) {
  FileSystem& fs = state.fs;
  NightState& night = state.night;
  std::vector<std::string> still_written;
  std::vector<std::string> skipped;
  for (FollowedLog& log : night.followed) {
    if (log.unchanged) {
      log.counted = log.length = log.from;
      continue;
    }
    TellStart(state, log.file.name, log.from);
    std::optional<ContentHasher> hasher = HashToContinue(log.from_hash, night.KeepsRecord());
    CallersLogScan scan = CountLog(state, log.file, log.from, hasher);
    WarnOfSkippedBytes(skipped, log.file.name, scan, state.dry_run);
    log.counted = scan.counted_to;
    log.records = scan.records;
    log.downloads = scan.downloads;
    log.length = FileLength(fs, log.file, kLocCountFollowedLog);
    int rc = LogFingerprint(fs, log.file.fd, log.counted, &log.fingerprint);
    if (rc < 0) FailRunForErrno(-rc, kLocCountFollowedLog, log.file.name);
    HashCountedPart(fs, log.file, hasher, log.counted, &log.hash_state, &log.hash,
                    kLocCountFollowedLog);
    if (BoardStillWritesInto(log)) {
      still_written.push_back(log.file.name);
    }
    CloseFile(fs, log.file, kLocCountFollowedLog);
  }
  const RecordFile& log = state.callers_log;
  LiveCounted& live = night.live;
  live.entry = log.entry;
  live.missing = state.callers_log_missing;
  if (!live.missing) TellStart(state, log.name, night.live_from);
  std::optional<ContentHasher> hasher = HashToContinue(night.live_from_hash, night.KeepsRecord());
  CallersLogScan scan = CountLog(state, log, night.live_from, hasher);
  WarnOfSkippedBytes(skipped, log.name, scan, state.dry_run);
  state.warnings.insert(state.warnings.end(), skipped.begin(), skipped.end());
  live.counted = scan.counted_to;
  // Broken places passed over before this run's start are not known here.
  live.records = (live.counted - scan.skipped_bytes) / kCallerRecordLength;
  live.status = StatusOf(fs, log, kLocCountLiveLog);
  live.length = live.status.size;
  int rc = LogFingerprint(fs, log.fd, live.counted, &live.fingerprint);
  if (rc < 0) FailRunForErrno(-rc, kLocCountLiveLog, log.name);
  HashCountedPart(fs, log, hasher, live.counted, &live.hash_state, &live.hash, kLocCountLiveLog);
  NoteLogToSetAside(night.aside, live.missing, live.length);
  for (const FollowedLog& followed : night.followed) {
    if (std::find(still_written.begin(), still_written.end(), followed.file.name) ==
        still_written.end()) {
      continue;
    }
    WarnOfBoardWritingDatedLog(state.warnings, followed.file.name, followed.records, state.dry_run);
  }
}

// The stages of a run's end, in their order. The new files are put on
// stable storage, then renamed into place: the bulletin, the night record,
// and last the count file, whose rename is the run's commit. The record
// goes first, naming the count file it belongs to, so that a run that ends
// between the two leaves a record the next run reads as the one before.
// The log is set aside once the counts are in place, one sync of the
// board's directory making it durable with them; then "dnld.log" goes.
void SyncNewBulletin(RunState& state, int location) {
  ReplacementFile& bulletin = state.bulletin;
  if (bulletin.out.sequential) {
    FlushText(state.fs, bulletin.out, kLocFlushBulletin);  // a device or a pipe
  } else {
    SyncReplacement(state.fs, bulletin, location);
  }
}

void WriteNewCountFile(RunState& state, int location) {
  if (!state.counts.Changed()) return;
  // Only a run that holds the board's lock makes new count files there.
  state.new_counts.strays_ours_alone = true;
  NewFileRights rights = state.count_file_rights;
  if (!state.count_file_missing)
    rights.acl_from = StatusOf(state.fs, state.count_file, kLocCreateCountFile);
  CreateReplacement(state.fs, state.new_counts, state.board.fd, state.board_path,
                    state.count_file.entry, kNewCountFileSuffix, state.count_file.name, rights,
                    kLocCreateCountFile);
  WriteReplacementBytes(state.fs, state.new_counts, state.counts.Bytes(), kLocWriteCountFile);
  SyncReplacement(state.fs, state.new_counts, location);
}

void MakeNewEmptyLog(RunState& state, int location) {
  if (!state.night.aside.Due()) return;
  NewFileRights rights = state.new_log_rights;
  rights.acl_from = StatusOf(state.fs, state.callers_log, location);
  MakeNewLog(state.fs, state.board, state.board_path, state.callers_log, rights, state.night.aside);
}

void WriteNewNightRecord(RunState& state, int location) {
  NightState& night = state.night;
  if (!night.KeepsRecord()) return;
  std::optional<FileStatus> new_log;
  if (night.aside.Due()) new_log = StatusOf(state.fs, night.aside.new_log.out, location);
  const bool changed = state.counts.Changed();
  const std::vector<std::uint8_t>& bytes = state.counts.Bytes();
  night.written = RecordAfterCounting(
      night, night.aside.Wanted(), changed ? ContentHash(bytes) : night.counts_hash,
      changed ? static_cast<std::int64_t>(bytes.size()) : night.counts_length, new_log);
  NewFileRights rights = state.record_rights;
  rights.acl_from = night.record_status;
  WriteNightRecord(state.fs, state.board, state.board_path, rights, night);
}

// The new bulletin is on stable storage in its place before the count file
// is renamed: a power loss then never leaves new counts with an old
// bulletin.
void RenameBulletin(RunState& state, int location) {
  if (state.bulletin.out.sequential) return;
  PutReplacementInPlace(state.fs, state.bulletin, location);
}

void SyncBulletinDirectory(RunState& state, int location) {
  if (state.bulletin.out.sequential) return;
  SyncDirectoryOrFail(state.fs, state.bulletin_dir, location);
}

// Durable before the count file's rename: a power loss keeps no new counts
// beside an old record.
void RenameNightRecord(RunState& state, int location) {
  if (!state.night.KeepsRecord()) return;
  PutNightRecordInPlace(state.fs, state.night);
  SyncDirectoryOrFail(state.fs, state.board, location);
}

// The web page, once on stable storage, is put in place and made durable
// there just before the counts: a run that fails earlier leaves the old page.
void RenameWebPage(RunState& state, int location) {
  ReplacementFile& page = state.page.file;
  if (!state.page.Wanted()) return;
  if (page.out.sequential) return FlushText(state.fs, page.out, location);
  SyncReplacement(state.fs, page, location);
  PutReplacementInPlace(state.fs, page, location);
  SyncDirectoryOrFail(state.fs, state.page.dir, location);
}

void RenameCountFile(RunState& state, int location) {
  if (state.counts.Changed()) {
    PutReplacementInPlace(state.fs, state.new_counts, location);
  }
  MakeMissingCallersLog(state);
}

void SetTheLogAside(RunState& state, int) {
  SetLogAside(state.fs, state.board, state.night.place, state.callers_log, state.night.aside);
}

// What the board wrote into the log by its name between the count and the
// rename is in the dated log, where the next night counts it; the record
// learns the length the rename left, so that only later writes there are
// told of as the board's still writing into it.
void MeasureDatedLog(RunState& state, int location) {
  NightState& night = state.night;
  if (!night.aside.Dated() || !night.KeepsRecord()) return;
  const std::int64_t length = FileLength(state.fs, state.callers_log, location);
  BringNightRecordUpToDate(state.fs, state.board, state.board_path, state.record_rights, length,
                           night);
}

// The log renamed into the archive is durable there before it is durable
// gone from the board: a power cut between the two syncs leaves it in both
// directories, never in neither.
void SyncArchive(RunState& state, int location) {
  if (!state.night.aside.Dated() || !state.night.place.IsArchive()) return;
  SyncDirectoryOrFail(state.fs, state.night.place.dir, location);
}

void SyncBoardDirectory(RunState& state, int location) {
  SyncDirectoryOrFail(state.fs, state.board, location);
}

void RemoveRankedList(RunState& state, int location) {
  DeleteRankedList(state.fs, state.board, state.ranked_list, location);
}

// Once the counts and the record are on stable storage: the dated logs
// beyond those --keep keeps that were chosen before the record was written,
// the record no longer marking them.
void RemoveOldDatedLogs(RunState& state, int) {
  NightState& night = state.night;
  if (night.pruning.keep == 0) return;
  RemoveChosenDatedLogs(state.fs, night.place.Dir(state.board), night.place, night.pruning);
  const std::string withheld = WithheldWarning(night.pruning);
  if (!withheld.empty()) state.warnings.push_back("tallo: " + withheld);
}

// Chooses, after the counting and before anything is made, the dated logs
// the night removes: beyond the most recent --keep keeps (tonight's among
// them), none the board wrote into since the night before. The dry run
// chooses as the night does.
void ChooseOldDatedLogs(RunState& state) {
  NightState& night = state.night;
  if (night.pruning.keep == 0) return;
  std::vector<DatedLog> logs = DatedLogsIn(state.fs, night.place.Dir(state.board),
                                           state.callers_log.entry, kLocPruneDatedLogs);
  if (night.aside.Due()) logs.push_back({night.aside.dated_entry, night.live.status.inode});
  std::vector<LogMark> written_since;
  for (const FollowedLog& log : night.followed) {
    if (WrittenSinceTheNightBefore(log)) written_since.push_back(log.mark);
  }
  MarkSparedLogs(logs, written_since, night.place);
  night.pruning.choice = ChooseDatedLogsToRemove(logs, state.callers_log.entry, night.pruning.keep,
                                                 night.in_force.has_value());
}

// What a dry run's night would remove.
void TellDatedLogsToRemove(RunState& state) {
  NightState& night = state.night;
  if (night.pruning.keep == 0) return;
  state.warnings.push_back("tallo: " + PruningLine(night.pruning, night.place, /*dry_run=*/true));
  const std::string withheld = WithheldWarning(night.pruning);
  if (!withheld.empty()) state.warnings.push_back("tallo: " + withheld);
}

// What a failure after a stage leaves, as its words say it.
enum class Left {
  kNothing,   // the board is as it was
  kBulletin,  // the bulletin is new, the counts are as they were
  kCounts,    // the counts are in place, perhaps not yet durable
  kSaved,     // the counts are on stable storage
};

struct CommitStage {
  const char* name;  // what is done once it has run
  void (*run)(RunState&, int location);
  // The place number its own step reports (the night's set-aside numbers
  // its steps itself).
  int location;
  Left left;  // what a failure in a later stage leaves
};

constexpr CommitStage kCommitStages[] = {
    {"bulletin synced", SyncNewBulletin, kLocSyncBulletin, Left::kNothing},
    {"count file written and synced", WriteNewCountFile, kLocSyncCountFile, Left::kNothing},
    {"new log made", MakeNewEmptyLog, kLocNewLogRights, Left::kNothing},
    {"night record written and synced", WriteNewNightRecord, kLocNightRecordRights, Left::kNothing},
    {"bulletin renamed", RenameBulletin, kLocRenameBulletin, Left::kBulletin},
    {"bulletin's directory synced", SyncBulletinDirectory, kLocSyncBulletinDirectory,
     Left::kBulletin},
    {"night record renamed and synced", RenameNightRecord, kLocSyncRecordDirectory,
     Left::kBulletin},
    {"web page renamed and synced", RenameWebPage, kLocPutWebPageInPlace, Left::kBulletin},
    {"count file renamed", RenameCountFile, kLocRenameCountFile, Left::kCounts},
    {"log set aside", SetTheLogAside, 0, Left::kCounts},
    {"dated log measured", MeasureDatedLog, kLocMeasureDatedLog, Left::kCounts},
    {"archive synced", SyncArchive, kLocSyncArchive, Left::kCounts},
    {"board's directory synced", SyncBoardDirectory, kLocSyncBoardDirectory, Left::kSaved},
    {"dnld.log removed", RemoveRankedList, kLocDeleteRankedList, Left::kSaved},
    {"old dated logs removed", RemoveOldDatedLogs, kLocPruneDatedLogs, Left::kSaved},
};
// The stages from the first to this one are held from stop signals.
constexpr std::size_t kLastHeldStage = 12;
static_assert(kCommitStages[kLastHeldStage].run == SyncBoardDirectory);

// Every stage, then every file closed, the count file and its lock last.
// A stop signal that arrives from the first stage to the board's last sync
// waits; if one came, nothing more is done, and the run ends with it.
void CommitAndCloseAllFiles(RunState& state) {
  HoldStopSignals();
  for (std::size_t i = 0; i < std::size(kCommitStages); ++i) {
    kCommitStages[i].run(state, kCommitStages[i].location);
    state.stages_done = i + 1;
    if (i != kLastHeldStage) continue;
    state.held_signal = HeldStopSignal();
    if (state.held_signal != 0) break;
    ReleaseStopSignals();
  }
  CloseRunFiles(state);
}

// What a failure at the run's end leaves, for its words: what the stages
// done leave, or more where the failing stage's rename was done.
std::string WhatIsCommitted(const RunState& state) {
  // A new file swapped for another before its rename: that file stands now.
  if (state.new_counts.swapped) {
    return " (the night's counts are not saved: that other file is the count file now)";
  }
  if (state.bulletin.swapped) return " (the counts are as they were)";
  Left reached =
      state.stages_done == 0 ? Left::kNothing : kCommitStages[state.stages_done - 1].left;
  if (state.bulletin.renamed) reached = std::max(reached, Left::kBulletin);
  if (state.new_counts.renamed) reached = std::max(reached, Left::kCounts);
  std::string left = SetAsideLeft(state.night.aside, state.callers_log.name);
  if (!left.empty()) left = "; " + left;
  // The dated logs to remove are chosen before the commit, and removed at
  // its end: only a failure there has removed some and left others.
  const bool removing = state.stages_done < std::size(kCommitStages) &&
                        kCommitStages[state.stages_done].run == RemoveOldDatedLogs;
  const std::string pruned = removing ? PruningLeft(state.night.pruning) : "";
  if (!pruned.empty()) left += "; " + pruned;
  switch (reached) {
    case Left::kNothing:
      return "";
    case Left::kBulletin:
      return state.page.file.renamed
                 ? " (the bulletin and the web page are new, the counts are as they were)"
                 : " (the bulletin is new, the counts are as they were)";
    case Left::kCounts:
      return " (the new counts are in place but perhaps not yet on stable storage" + left + ")";
    case Left::kSaved:
      return " (the counts are saved" + left + ")";
  }
  return "";
}

// After a failure every file is closed and the new files not yet in place
// are removed. The failure already reported is the run's one error; what
// goes wrong here is not reported again.
void CloseAllFilesAfterFailure(RunState& state) {
  AbandonReplacement(state.fs, state.bulletin);
  AbandonReplacement(state.fs, state.page.file);
  AbandonReplacement(state.fs, state.new_counts);
  AbandonReplacement(state.fs, state.night.aside.new_log);
  AbandonReplacement(state.fs, state.night.new_record);
  AbandonReplacement(state.fs, state.night.new_lock);
  for (FollowedLog& log : state.night.followed) CloseQuietly(state.fs, log.file);
  for (const RunFile& run_file : RunFiles(state)) CloseRunFileQuietly(state.fs, run_file);
}

void RunSteps(RunState& state) {
  NightState& night = state.night;
  // Every name is found, and every refusal made, before anything is made.
  OpenBoardOnce(state, kLocOpenBoard);
  const BoardNames names =
      MatchBoardNames(state.fs, state.board, state.board_dir, kLocMatchBoardFiles);
  RefuseDirectoryWithoutBoard(state, names, kLocNoBoardInDirectory);
  OpenArchive(state.fs, state.board, state.board_path, state.identity, night.place);
  night.record_entry = names.night_record;
  state.log_entry = names.callers_log;
  RefuseAttributesThatStopTheEnd(state, names);
  DecideBoardFiles(state, names);
  // The list writes no bulletin, and so looks for none.
  const bool bulletin_wanted = !state.list_counts;
  FoundBulletin bulletin;
  if (bulletin_wanted) {
    state.bulletin_name = state.command_tail.empty() ? kDefaultBulletinName : state.command_tail;
    bulletin = FindPublished(state, BulletinOf(state));
  }
  FoundBulletin page;
  if (state.page.Wanted() && !state.page.to_output) {
    page = FindPublished(state, WebPageOf(state));
    RefusePageThatIsTheBulletin(state, bulletin, page);
  }
  if (night.aside.Wanted()) {
    const std::string today = state.clock.TodayText();  // MM-DD-YYYY
    night.tonight = NightDate(today);
    RefuseLogThatCannotBeSetAside(state.fs, state.board, state.board_path, names.callers_log,
                                  names.night_record, state.clock.TodayText(), night.place,
                                  state.identity.stays_root, night.aside);
  }

  // The lock is the first thing a run makes, before the caller log is
  // opened: a run that sets it aside may be at work. A run that changes
  // nothing takes none: the count file and the record it reads are only
  // ever replaced whole, by a rename.
  if (!state.ChangesNothing()) {
    TakeRunLock(state.fs, state.board, state.board_path, names.lock_file, state.identity,
                night.lock, night.new_lock);
  } else if (!state.list_counts) {
    HoldLockStandIn(state.fs, state.board, state.board_path, names.lock_file, state.lock_stand_in);
  }

  // A log to be set aside is renamed itself: a link to it is refused. A
  // missing one is stood in for by an empty file of the run's own.
  state.callers_log_missing = OpenBoardFile(
      state.fs, state.board, state.callers_log, names.callers_log, kCallerRecordLength,
      night.aside.Wanted() ? nullptr : &state.identity, kLocOpenCallersLog);
  if (state.callers_log_missing && state.ChangesNothing() && !night.aside.Wanted()) {
    WarnOfMissingCallersLog(state.warnings, names.callers_log);
  }
  // A missing count file too: the commit makes it.
  state.count_file_missing =
      OpenBoardFile(state.fs, state.board, state.count_file, names.count_file, kCountRecordLength,
                    /*links_followed_as=*/nullptr, kLocOpenCountFile);
  CountStore& counts = state.counts;
  counts.Load(state.fs, state.count_file);
  // The record is read after the count file: a night that commits between
  // the two reads leaves a record that knows the count file read.
  night.counts_hash = ContentHash(counts.Bytes());
  night.counts_length = static_cast<std::int64_t>(counts.Bytes().size());
  ReadNightRecord(state.fs, state.board, names.callers_log, counts.Bytes(), night, state.warnings);
  FinishStoppedSetAside(state.fs, state.board, state.board_path, state.identity, names.callers_log,
                        state.ChangesNothing(), night, state.warnings);
  if (night.aside.Wanted()) {
    // The stopped night finished may have been tonight's.
    RefuseLogThatCannotBeSetAside(state.fs, state.board, state.board_path, names.callers_log,
                                  names.night_record, state.clock.TodayText(), night.place,
                                  state.identity.stays_root, night.aside);
  }
  if (counts.NeedsHeader()) counts.SettleHeader(state.clock.TodayText());
  FindWhereCountingStarts(state.fs, state.board, state.identity, state.callers_log,
                          state.callers_log_missing, night, state.warnings);
  ReserveDescriptors(state.fs, state.board);

  ShowStartupScreen(state.console, state.bulletin_name);
  state.numbers.files_before = CountedFiles(counts.Records());
  CountEveryLog(state);
  state.numbers.files_after = CountedFiles(counts.Records());
  for (const CountStore::CappedCount& capped : counts.CappedCounts()) {
    WarnOfCappedCount(state.warnings, capped.name, capped.not_stored, state.dry_run);
    state.numbers.downloads -= capped.not_stored;
    state.numbers.not_stored += capped.not_stored;
  }

  // Nothing is made before the last refusal, the scan's.
  if (bulletin_wanted) {
    OpenPublished(state, BulletinOf(state), bulletin, names.ranked_list);
    if (state.page.to_output) {
      OpenOwnFile(state.fs, state.page.file.out, "-", kLocCreateWebPage);
    } else if (state.page.Wanted()) {
      OpenPublished(state, WebPageOf(state), page, names.ranked_list);
    }
    if (state.dry_run) {
      OpenOwnFile(state.fs, state.ranked_list, names.ranked_list, kLocCreateRankedList);
    } else {
      CreateTextFile(state.fs, state.ranked_list, state.board.fd, names.ranked_list,
                     names.ranked_list, kLocCreateRankedList);
    }
    {
      std::vector<RankKey> keys = LoadRankKeys(counts.RecordsForRanking());
      SortRankKeys(keys);
      WriteRankedList(state.fs, state.ranked_list, keys);
    }
    TextReader list = ReadBack(state.ranked_list);
    TopEntries top = ReadTopEntries(state.fs, list);
    WriteBulletin(state.fs, state.bulletin.out, top, counts.StartDate(), state.clock.TodayText());
    if (state.page.Wanted()) WriteWebPageFile(state, top);
  }
  ShowClosingScreen(state.console);
  if (night.aside.Wanted()) {
    ChooseOldDatedLogs(state);
    KeepDatedLogsThatCannotGo(state);
  }

  if (state.dry_run) {
    if (night.aside.Wanted()) {
      state.warnings.push_back("tallo: " + SetAsideLine(night.aside, state.callers_log.name,
                                                        night.live.records,
                                                        /*dry_run=*/true));
      TellDatedLogsToRemove(state);
    }
    ShowDryRun(state);
    if (state.refusal_held) {
      // Said as the run refused there would say it: nothing of what came after.
      state.warnings.resize(state.warnings_at_refusal);
      throw *state.refusal_held;
    }
    return;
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
    if (state.held_signal != 0) {
      WarnOfHeldStopSignal(state.warnings, state.held_signal, state.night.aside.Wanted());
      return 128 + state.held_signal;
    }
    return 0;
  } catch (const RunFailure& caught) {
    // A dry run that a run would refuse ends with that refusal, whatever
    // went wrong after it.
    failure = state.refusal_held.value_or(caught);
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
  // A stop signal held when the failure came ends the process once the
  // failure is told; none, and the signals go free again.
  if (HeldStopSignal() == 0) ReleaseStopSignals();
  ShowFailure(state.console, failure);
  return failure.error;
}

}  // namespace tallo

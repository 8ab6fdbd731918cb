// The run's steps, in their fixed order, and the one place where a failure
// ends the run: reported, every file closed, "dnld.log" left on disk.
#include "driver/run.h"

#include <new>

#include "bulletin/bulletin_writer.h"
#include "driver/failure.h"
#include "driver/file_names.h"
#include "rank/rank_keys.h"
#include "rank/ranked_list.h"
#include "scan/callers_log_scan.h"
#include "scan/download_record.h"
#include "screens/break_key.h"
#include "screens/screens.h"
#include "store/count_file.h"
#include "store/count_file_format.h"
#include "store/count_update.h"

namespace tallo {
namespace {

enum Location {
  kLocOpenCallersLog = 1101,
  kLocOpenCountFile = 1102,
  kLocLockCountFile = 1103,
  kLocCreateRankedList = 1104,
  kLocOpenBulletin = 1105,
  kLocIdentifyBulletin = 1106,
  kLocBulletinIsBoardFile = 1107,
  kLocEmptyBulletin = 1108,
  kLocSyncCountFile = 1109,
  kLocFlushBulletin = 1110,
  kLocSyncBulletin = 1111,
  kLocCloseCallersLog = 1112,
  kLocCloseCountFile = 1113,
  kLocCloseBulletin = 1114,
  kLocCloseRankedList = 1115,
  kLocDeleteRankedList = 1116,
  kLocOutOfMemory = 1117,
  kLocIdentifyBoardFile = 1118,
  kLocSyncBoardDirectory = 1119,
  kLocSyncBulletinDirectory = 1120,
};

// Opens a record file of the board under its matched name.
void OpenBoardRecordFile(RunState& state, RecordFile& file, const char* name,
                         std::int64_t record_length, int location) {
  std::string matched = MatchBoardFileName(state.fs, state.board_dir, name);
  OpenRecordFile(state.fs, file, BoardPath(state.board_dir, matched), matched, record_length,
                 location);
}

void LockCountFile(RunState& state) {
  int rc = state.fs.Lock(state.count_file.fd);
  if (rc < 0) FailRunForErrno(-rc, kLocLockCountFile, state.count_file.name);
}

FileIdentity IdentityOf(RunState& state, int fd, const std::string& name, int location) {
  FileIdentity identity;
  int rc = state.fs.Identify(fd, &identity);
  if (rc < 0) FailRunForErrno(-rc, location, name);
  return identity;
}

// Creates the bulletin, refusing a name that is one of the run's own files:
// emptying it would lose the caller log, the counts or the ranked list.
void CreateBulletin(RunState& state) {
  std::string matched = MatchBoardFileName(state.fs, state.board_dir, state.bulletin_name);
  OpenTextFileForWriting(state.fs, state.bulletin, BoardPath(state.board_dir, matched), matched,
                         kLocOpenBulletin);
  FileIdentity bulletin = IdentityOf(state, state.bulletin.fd, matched, kLocIdentifyBulletin);
  const struct {
    int fd;
    const std::string& name;
  } board_files[] = {{state.callers_log.fd, state.callers_log.name},
                     {state.count_file.fd, state.count_file.name},
                     {state.ranked_list_out.fd, state.ranked_list_out.name}};
  for (const auto& file : board_files) {
    if (IdentityOf(state, file.fd, file.name, kLocIdentifyBoardFile) == bulletin) {
      FailRun(kErrBadFileName, kLocBulletinIsBoardFile,
              "tallo: " + matched + ": the bulletin would overwrite " + file.name);
    }
  }
  EmptyTextFile(state.fs, state.bulletin, kLocEmptyBulletin);
}

void SyncFile(RunState& state, int fd, const std::string& name, int location) {
  int rc = state.fs.Sync(fd);
  if (rc < 0) FailRunForErrno(-rc, location, name);
}

// The directory that holds the file at `path`.
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file created by this run is only as safe as its directory's entry.
void SyncDirectory(RunState& state, const std::string& dir, int location) {
  int rc = state.fs.SyncDirectory(dir);
  if (rc < 0) FailRunForErrno(-rc, location, dir);
}

// Puts the counts and the bulletin on stable storage, closes every file and
// deletes "dnld.log". The count file is closed last: until then its lock
// keeps the next run from creating "dnld.log" afresh, which this run's
// delete would take from under it.
void CloseAllFilesAndDeleteRankedList(RunState& state) {
  FlushText(state.fs, state.bulletin, kLocFlushBulletin);
  SyncFile(state, state.count_file.fd, state.count_file.name, kLocSyncCountFile);
  SyncFile(state, state.bulletin.fd, state.bulletin.name, kLocSyncBulletin);
  std::string board_dir = DirectoryOf(state.count_file.path);
  std::string bulletin_dir = DirectoryOf(state.bulletin.path);
  SyncDirectory(state, board_dir, kLocSyncBoardDirectory);
  if (bulletin_dir != board_dir) SyncDirectory(state, bulletin_dir, kLocSyncBulletinDirectory);
  ReleaseCountStore(state);
  CloseFile(state.fs, state.callers_log, kLocCloseCallersLog);
  CloseFile(state.fs, state.bulletin, kLocCloseBulletin);
  CloseFile(state.fs, state.ranked_list_out, kLocCloseRankedList);
  CloseFile(state.fs, state.ranked_list_in, kLocCloseRankedList);
  int rc = state.fs.Remove(state.ranked_list_path);
  if (rc < 0) {
    FailRunForErrno(-rc, kLocDeleteRankedList, state.ranked_list_out.name, /*must_exist=*/true);
  }
  CloseFile(state.fs, state.count_file, kLocCloseCountFile);
}

// After a failure: what was written goes to the files, then every file is
// closed. The failure already reported is the run's one error; what goes
// wrong here is not reported again.
void CloseAllFilesAfterFailure(RunState& state) {
  for (TextWriter* text : {&state.ranked_list_out, &state.bulletin}) {
    if (text->fd >= 0 && !text->pending.empty()) {
      WriteFully(state.fs, text->fd, text->pending.data(), text->pending.size(), text->offset);
    }
    text->pending.clear();
  }
  DropCountStore(state);
  for (int* fd : {&state.callers_log.fd, &state.count_file.fd, &state.ranked_list_out.fd,
                  &state.bulletin.fd, &state.ranked_list_in.fd}) {
    CloseDescriptor(state.fs, *fd);
  }
}

void RunSteps(RunState& state) {
  OpenBoardRecordFile(state, state.callers_log, kCallersLogName, kCallerRecordLength,
                      kLocOpenCallersLog);
  OpenBoardRecordFile(state, state.count_file, kCountFileName, kCountRecordLength,
                      kLocOpenCountFile);
  LockCountFile(state);
  if (CountFileNeedsHeader(state)) InitCountFile(state);

  std::string ranked_list = MatchBoardFileName(state.fs, state.board_dir, kRankedListName);
  state.ranked_list_path = BoardPath(state.board_dir, ranked_list);
  CreateTextFile(state.fs, state.ranked_list_out, state.ranked_list_path, ranked_list,
                 kLocCreateRankedList);

  state.bulletin_name = state.command_tail.empty() ? kDefaultBulletinName : state.command_tail;
  CreateBulletin(state);

  ShowStartupScreen(state);
  LoadCountStore(state);
  ScanCallersLog(state);
  LoadRankKeys(state);
  SortRankKeys(state);
  WriteRankedList(state);
  WriteBulletin(state);
  ShowClosingScreen(state);

  CloseAllFilesAndDeleteRankedList(state);
}

}  // namespace

int RunTallo(RunState& state) {
  RunFailure failure;
  try {
    RunSteps(state);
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
  CloseAllFilesAfterFailure(state);
  ShowFailure(state, failure);
  return failure.error;
}

}  // namespace tallo

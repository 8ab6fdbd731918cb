// The run's steps, in their fixed order, and the one place where a failure
// ends the run: reported, every file closed, "dnld.log" left on disk.
#include "driver/run.h"

#include <new>
#include <vector>

#include "base/failure.h"
#include "base/file_names.h"
#include "bulletin/bulletin_writer.h"
#include "driver/error_report.h"
#include "driver/run_warnings.h"
#include "rank/rank_keys.h"
#include "rank/ranked_list.h"
#include "scan/callers_log_scan.h"
#include "scan/download_record.h"
#include "screens/break_key.h"
#include "screens/screens.h"
#include "store/count_file.h"
#include "store/count_file_format.h"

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
  kLocDeleteRankedList = 1116,
  kLocOutOfMemory = 1117,
  kLocIdentifyBoardFile = 1118,
  kLocSyncBoardDirectory = 1119,
  kLocSyncBulletinDirectory = 1120,
};

// Opens a record file of the board under its matched name; `found` tells
// whether it was there before.
void OpenBoardRecordFile(RunState& state, RecordFile& file, const char* name,
                         std::int64_t record_length, int location, bool* found = nullptr) {
  std::string matched = MatchBoardFileName(state.fs, state.board_dir, name, found);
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
  for (const RunFile& run_file : RunFiles(state)) {
    const OpenFile* file = run_file.file;
    if (file == &state.bulletin || file->fd < 0) continue;
    if (IdentityOf(state, file->fd, file->name, kLocIdentifyBoardFile) == bulletin) {
      FailRun(kErrBadFileName, kLocBulletinIsBoardFile,
              "tallo: " + matched + ": the bulletin would overwrite " + file->name);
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
  state.counts.Release();
  for (const RunFile& run_file : RunFiles(state)) {
    if (run_file.file == &state.count_file) {
      int rc = state.fs.Remove(state.ranked_list_path);
      if (rc < 0) {
        FailRunForErrno(-rc, kLocDeleteRankedList, state.ranked_list_out.name,
                        /*must_exist=*/true);
      }
    }
    CloseFile(state.fs, *run_file.file, run_file.close_location);
  }
}

// After a failure every file is closed. The failure already reported is the
// run's one error; what goes wrong here is not reported again.
void CloseAllFilesAfterFailure(RunState& state) {
  state.counts.Drop();
  for (const RunFile& run_file : RunFiles(state)) CloseQuietly(state.fs, *run_file.file);
}

void RunSteps(RunState& state) {
  bool callers_log_found = true;
  OpenBoardRecordFile(state, state.callers_log, kCallersLogName, kCallerRecordLength,
                      kLocOpenCallersLog, &callers_log_found);
  if (!callers_log_found) WarnOfCreatedCallersLog(state.warnings, state.callers_log.name);
  OpenBoardRecordFile(state, state.count_file, kCountFileName, kCountRecordLength,
                      kLocOpenCountFile);
  LockCountFile(state);
  if (CountFileNeedsHeader(state.fs, state.count_file)) {
    InitCountFile(state.fs, state.count_file, state.clock.TodayText());
  }

  std::string ranked_list = MatchBoardFileName(state.fs, state.board_dir, kRankedListName);
  state.ranked_list_path = BoardPath(state.board_dir, ranked_list);
  CreateTextFile(state.fs, state.ranked_list_out, state.ranked_list_path, ranked_list,
                 kLocCreateRankedList);

  state.bulletin_name = state.command_tail.empty() ? kDefaultBulletinName : state.command_tail;
  CreateBulletin(state);

  ShowStartupScreen(state.console, state.bulletin_name);
  CountStore& counts = state.counts;
  counts.Load();
  CallersLogScan scan = ScanCallersLog(state.fs, state.callers_log, [&](const FileKey& key) {
    counts.CountDownload(key, state.clock.TodayText());
  });
  WarnOfOddCallersLog(state.warnings, state.callers_log.name, scan);
  {
    std::vector<RankKey> keys = LoadRankKeys(counts.RecordsForRanking());
    SortRankKeys(keys);
    WriteRankedList(state.fs, state.ranked_list_out, keys);
  }
  TopEntries top = ReadTopEntries(state.fs, state.ranked_list_in, state.ranked_list_path,
                                  state.ranked_list_out.name);
  WriteBulletin(state.fs, state.bulletin, top, counts.StartDate(), state.clock.TodayText());
  ShowClosingScreen(state.console);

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
  ShowFailure(state.console, failure);
  return failure.error;
}

}  // namespace tallo

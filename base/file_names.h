// The names of every file the program makes or knows, in one place: the
// board's files, the new files a run writes beside the ones they replace,
// and the dated logs, with how each name is read back. Also a path split
// into its directory and its last name, and the board's files found on a
// file system that tells letter case apart (a board copied from a DOS disk
// keeps CALLERS.LOG and TALLO.DAT).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"

namespace tallo {

// The board's files, each matched in any letter case; no bulletin may be
// named as one of them.
inline constexpr char kCallersLogName[] = "callers.log";
inline constexpr char kCountFileName[] = "tallo.dat";
inline constexpr char kRankedListName[] = "dnld.log";
inline constexpr char kLockFileName[] = "tallo.lck";
inline constexpr char kNightRecordName[] = "tallo.ngt";
inline constexpr const char* kBoardFileNames[] = {kCallersLogName, kCountFileName, kRankedListName,
                                                  kLockFileName, kNightRecordName};
// The bulletin of a run that names none.
inline constexpr char kDefaultBulletinName[] = "Tallo.txt";

// A new file's name: kNewFilePrefix, "-", kNewFileDigits hex digits of the
// run's own and the suffix of the kind of file it replaces. Every new
// file's name begins so (letter case aside); no other file of the
// program's may.
inline constexpr char kNewFilePrefix[] = ".tallo-new";
inline constexpr std::size_t kNewFileDigits = 12;
inline constexpr char kNewCountFileSuffix[] = ".dat";
inline constexpr char kNewBulletinSuffix[] = ".txt";
inline constexpr char kNewWebPageSuffix[] = ".html";
inline constexpr char kNewLogSuffix[] = ".log";
inline constexpr char kNewRecordSuffix[] = ".ngt";
inline constexpr char kNewLockFileSuffix[] = ".lck";

// The new file's name of the digits `digits` and `suffix`.
std::string NewFileName(std::string_view digits, std::string_view suffix);

// Whether `entry` is a name the program keeps for its new files.
bool IsNewFileName(std::string_view entry);

// Whether `entry` has exactly the shape of the names runs give their new
// files of `suffix`, letter case aside.
bool IsNewFileOfShape(std::string_view entry, std::string_view suffix);

// The name the log `entry` is set aside under on the date `today`
// (MM-DD-YYYY): "<entry>-YYYYMMDD", the date as NightDate gives it.
std::string DatedLogName(std::string_view entry, std::string_view today);

// The date YYYYMMDD that a log set aside on `today` (MM-DD-YYYY) carries.
std::string NightDate(std::string_view today);

// The date YYYYMMDD at the end of `name`, the name of a dated log or its
// path below the board (as IsDatedLogOf has found it).
std::string_view DateInDatedName(std::string_view name);

// Whether `date` is eight digits YYYYMMDD that name a day of the calendar
// (year 0001 on): 20270229 and 00000000 do not.
bool IsCalendarDate(std::string_view date);

// The date YYYYMMDD the name `entry` carries as a dated log of the log
// `live_entry`: the log's own spelling, "-" and a calendar date. None for
// any other name (another spelling of the log, or no date).
std::optional<std::string> DateOfDatedLog(std::string_view entry, std::string_view live_entry);

// Whether `entry` is the name of a dated log of the log `live_entry`.
bool IsDatedLogOf(std::string_view entry, std::string_view live_entry);

// Whether `entry` is the name of a dated log of the log `live_entry` in
// some spelling, letter case aside: a name that, on a disk that compares
// names without case, may be one.
bool IsDatedLogOfAnySpelling(std::string_view entry, std::string_view live_entry);

struct PathParts {
  std::string directory;  // "" for a bare name; "/" for a name at the root
  std::string last;       // "" when the path ends with a slash
};

PathParts SplitPath(const std::string& path);

// Whether `a` and `b` are one name with ASCII letters compared without case,
// as a DOS disk compares them.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// The name under which the program uses the file `entry` of the directory
// `dir` (shown as `dir_name`): `entry` when it exists as spelled; else an
// entry that matches it with ASCII letters compared without case (the first
// in byte order); else `entry`, to be created. A directory that must be
// listed and cannot be ends the run.
std::string MatchFileName(FileSystem& fs, int dir, const std::string& dir_name,
                          const std::string& entry, int location);

// The names under which the program uses the files `names` of `dir`, each
// as MatchFileName finds it, from one listing of the directory. A name that
// two entries spell (callers.log beside CALLERS.LOG) ends the run (error
// 64), naming both: which of them the board writes cannot be told. A
// directory that cannot be listed ends the run: with it, that cannot be
// told either.
std::vector<std::string> MatchFileNamesOnce(FileSystem& fs, int dir, const std::string& dir_name,
                                            std::span<const char* const> names, int location);

// A name as a shell takes it, for a command the words give to paste.
std::string ShellWord(const std::string& name);

}  // namespace tallo

// The one failure path of a run: every failing service throws a RunFailure
// through FailRun; the run driver catches it, reports it and ends the run.
#pragma once

#include <string>

#include "base/wide_types.h"

namespace tallo {

// Error numbers of the error report.
enum ErrorNumber : int {
  kErrBadArgument = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrWrongValueKind = 13,
  kErrFileSystem = 51,
  kErrFileNotFound = 53,
  kErrBadFileMode = 54,
  kErrFileNumberInUse = 55,
  kErrDeviceIo = 57,
  kErrFileExists = 58,
  kErrBadRecordLength = 59,
  kErrDiskFull = 61,
  kErrInputPastEnd = 62,
  kErrBadFileName = 64,
  kErrTooManyFiles = 67,
  kErrWriteProtected = 70,
  kErrAccessDenied = 75,
  kErrPathNotFound = 76,
};

// What ended a run: the error number, the fixed location number of the place
// that failed, and one line in words for standard error.
struct RunFailure {
  int error;
  int location;
  std::string words;
};

// Ends the run with the error report. Does not return.
[[noreturn]] void FailRun(int error, int location, std::string words);

// The failure of a system call on a named file: the error number follows
// from errno, the words name the file and the system's reason. `must_exist`
// tells whether a missing file means "file not found" (53) rather than a
// missing directory on the path (76).
RunFailure FailureForErrno(int err, int location, const std::string& file_name,
                           bool must_exist = false);

// Ends the run with FailureForErrno's failure. Does not return.
[[noreturn]] void FailRunForErrno(int err, int location, const std::string& file_name,
                                  bool must_exist = false);

// The error number for a system error code.
int ErrorNumberForErrno(int err, bool must_exist);

// The report line: "Error", the number between blanks, " at pgm-ctr:", the
// location between blanks.
std::string ReportLine(int error, int location);

}  // namespace tallo

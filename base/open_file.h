// What every file a run opens has, record file or text file: the name shown
// in messages, the directory it lies in and its name there, and its
// descriptor, with the one way to open it and the two ways to close it.
#pragma once

#include <string>

#include "base/file_system.h"

namespace tallo {

struct OpenFile {
  std::string name;   // as shown in messages
  int dir = -1;       // the directory it lies in (not owned)
  std::string entry;  // its name in that directory
  int fd = -1;
};

// Opens the file `entry` of the directory `dir` as `file`. A file already
// open is error 55; a failed open ends the run.
void OpenOrFail(FileSystem& fs, OpenFile& file, int dir, const std::string& entry,
                const std::string& name, OpenMode mode, int location);

// Makes `file` the descriptor `fd` that an open of `entry` in `dir` gave;
// a failed open (a negative errno) ends the run, as OpenOrFail says.
void TakeDescriptor(OpenFile& file, int fd, int dir, const std::string& entry,
                    const std::string& name, int location);

// Closes the file; a failure ends the run. A file not open is left alone.
void CloseFile(FileSystem& fs, OpenFile& file, int location);

// Closes the file after a failure already reported: what goes wrong here is
// not reported again.
void CloseQuietly(FileSystem& fs, OpenFile& file);

// The status of the open file; a failure ends the run.
FileStatus StatusOf(FileSystem& fs, const OpenFile& file, int location);

}  // namespace tallo

// What every file a run opens has, record file or text file: the name shown
// in messages, the path it was opened by and its descriptor, with the one
// way to open it and the two ways to close it.
#pragma once

#include <string>

#include "base/file_system.h"

namespace tallo {

struct OpenFile {
  std::string name;  // as shown in messages
  std::string path;
  int fd = -1;
};

// Opens `path` as `file`. A file already open is error 55; a failed open
// ends the run (`must_exist`: a missing file is error 53, see FailRunForErrno).
void OpenOrFail(FileSystem& fs, OpenFile& file, const std::string& path, const std::string& name,
                OpenMode mode, int location, bool must_exist = false);

// Closes the file; a failure ends the run. A file not open is left alone.
void CloseFile(FileSystem& fs, OpenFile& file, int location);

// Closes the file after a failure already reported: what goes wrong here is
// not reported again.
void CloseQuietly(FileSystem& fs, OpenFile& file);

}  // namespace tallo

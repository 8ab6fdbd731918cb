// Text files: written front to back through a gathering buffer, or read front
// to back up to the end of data (the physical end or the first byte 0x1A).
// No service translates characters or line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/file_system.h"
#include "base/open_file.h"

namespace tallo {

struct TextWriter : OpenFile {
  std::int64_t offset = 0;  // bytes already in the file
  bool sequential = false;  // a device or a pipe: written where it stands
  std::string pending;      // bytes written but not yet handed to the file system
};

struct TextReader : OpenFile {
  std::int64_t offset = 0;  // file offset of the byte after the buffer
  std::vector<std::uint8_t> buffer;
  std::size_t position = 0;
  std::size_t filled = 0;
  bool end_of_data = false;
};

inline constexpr std::uint8_t kEndOfFileByte = 0x1A;

// Makes the file `entry` of `dir` anew for writing and reading back: an old
// entry of that name is removed first, and the new file is created where no
// link or other file can stand in for it.
void CreateTextFile(FileSystem& fs, TextWriter& file, int dir, const std::string& entry,
                    const std::string& name, int location);

// Starts writing the open file `file` from its first byte; `sequential` for a
// device or a pipe.
void StartTextFile(TextWriter& file, bool sequential);

// Hands what is pending to the file system.
void FlushText(FileSystem& fs, TextWriter& file, int location);

// The pending bytes are handed on once they reach this many.
inline constexpr std::size_t kTextGatherLimit = 1 << 16;

// Appends bytes unchanged. They reach the file by the next FlushText, at the
// latest when the file is closed. Inline: a list is written a few bytes at a
// time.
inline void WriteText(FileSystem& fs, TextWriter& file, std::string_view text, int location) {
  if (file.fd < 0) FailRun(kErrBadFileMode, location, "tallo: " + file.name + ": not open");
  file.pending.append(text);
  if (file.pending.size() >= kTextGatherLimit) FlushText(fs, file, location);
}

inline void WriteLineEnd(FileSystem& fs, TextWriter& file, int location) {
  WriteText(fs, file, "\r\n", location);
}

// The one close for a writer: flushes what is pending, then closes (the open
// file's own close would drop it); a file not open is ignored.
void CloseFile(FileSystem& fs, TextWriter& file, int location);

// A reader of what `written` holds, from its first byte, through the
// writer's own descriptor: the file read is the file written, whatever its
// name has come to mean. The reader is the writer's to close.
TextReader ReadBack(const TextWriter& written);

// The next byte, or -1 at the end of data; PeekByte leaves it to be read.
int PeekByte(FileSystem& fs, TextReader& file, int location);
int ReadByte(FileSystem& fs, TextReader& file, int location);

}  // namespace tallo

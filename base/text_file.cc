// Text files on the file services.
#include "base/text_file.h"

#include <cerrno>

#include "base/failure.h"

namespace tallo {
namespace {

constexpr std::size_t kGatherLimit = 1 << 16;
constexpr std::size_t kReadBlock = 1 << 16;

}  // namespace

void OpenTextFileForWriting(FileSystem& fs, TextWriter& file, const std::string& path,
                            const std::string& name, int location) {
  OpenOrFail(fs, file, path, name, OpenMode::kWriteCreate, location);
  file.offset = 0;
  file.pending.clear();
}

void EmptyTextFile(FileSystem& fs, TextWriter& file, int location) {
  int rc = fs.Truncate(file.fd, 0);
  if (rc < 0) FailRunForErrno(-rc, location, file.name);
  file.offset = 0;
  file.pending.clear();
}

void CreateTextFile(FileSystem& fs, TextWriter& file, const std::string& path,
                    const std::string& name, int location) {
  OpenTextFileForWriting(fs, file, path, name, location);
  EmptyTextFile(fs, file, location);
}

void WriteText(FileSystem& fs, TextWriter& file, std::string_view text, int location) {
  if (file.fd < 0) FailRun(kErrBadFileMode, location, "tallo: " + file.name + ": not open");
  file.pending.append(text);
  if (file.pending.size() >= kGatherLimit) FlushText(fs, file, location);
}

void WriteLineEnd(FileSystem& fs, TextWriter& file, int location) {
  WriteText(fs, file, "\r\n", location);
}

void FlushText(FileSystem& fs, TextWriter& file, int location) {
  if (file.pending.empty()) return;
  std::int64_t n = WriteFully(fs, file.fd, file.pending.data(), file.pending.size(), file.offset);
  if (n < 0) FailRunForErrno(static_cast<int>(-n), location, file.name);
  file.offset += n;
  file.pending.clear();
}

void CloseFile(FileSystem& fs, TextWriter& file, int location) {
  if (file.fd < 0) return;
  FlushText(fs, file, location);
  CloseFile(fs, static_cast<OpenFile&>(file), location);
}

void OpenTextFile(FileSystem& fs, TextReader& file, const std::string& path,
                  const std::string& name, int location) {
  OpenOrFail(fs, file, path, name, OpenMode::kRead, location, /*must_exist=*/true);
  file.offset = 0;
  file.buffer.resize(kReadBlock);
  file.position = 0;
  file.filled = 0;
  file.end_of_data = false;
}

int PeekByte(FileSystem& fs, TextReader& file, int location) {
  if (file.fd < 0) FailRun(kErrBadFileMode, location, "tallo: " + file.name + ": not open");
  if (file.end_of_data) return -1;
  if (file.position == file.filled) {
    std::int64_t n = ReadFully(fs, file.fd, file.buffer.data(), file.buffer.size(), file.offset);
    if (n < 0) FailRunForErrno(static_cast<int>(-n), location, file.name);
    file.offset += n;
    file.position = 0;
    file.filled = static_cast<std::size_t>(n);
    if (n == 0) {
      file.end_of_data = true;
      return -1;
    }
  }
  std::uint8_t byte = file.buffer[file.position];
  if (byte == kEndOfFileByte) {
    file.end_of_data = true;
    return -1;
  }
  return byte;
}

int ReadByte(FileSystem& fs, TextReader& file, int location) {
  int byte = PeekByte(fs, file, location);
  if (byte >= 0) ++file.position;
  return byte;
}

}  // namespace tallo

// Text files on the file services.
#include "base/text_file.h"

#include <cerrno>

#include "base/failure.h"

namespace tallo {
namespace {

// Gathers written text in memory and hands it on in blocks, and reads text a block at a time.
// Writer and reader each keep their own offset, so ReadBack can start at the first byte through
// the writer's descriptor. Call FlushText before reading back, since pending bytes are not yet in
// the file.
constexpr std::size_t kReadBlock = 1 << 16;

void StartReading(TextReader& file) {
  file.offset = 0;
  file.buffer.resize(kReadBlock);
  file.position = 0;
  file.filled = 0;
  file.end_of_data = false;
}

}  // namespace

void CreateTextFile(FileSystem& fs, TextWriter& file, int dir, const std::string& entry,
                    const std::string& name, int location) {
  int rc = fs.RemoveAt(dir, entry);
  if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, location, name);
  OpenOrFail(fs, file, dir, entry, name, OpenMode::kCreateNew, location);
  StartTextFile(file, /*sequential=*/false);
}

void StartTextFile(TextWriter& file, bool sequential) {
  file.offset = 0;
  file.sequential = sequential;
  file.pending.clear();
}

void FlushText(FileSystem& fs, TextWriter& file, int location) {
  if (file.pending.empty()) return;
  std::int64_t n = WriteFully(fs, file.fd, file.pending.data(), file.pending.size(),
                              file.sequential ? -1 : file.offset);
  if (n < 0) FailRunForErrno(static_cast<int>(-n), location, file.name);
  file.offset += n;
  file.pending.clear();
}

void CloseFile(FileSystem& fs, TextWriter& file, int location) {
  if (file.fd < 0) return;
  FlushText(fs, file, location);
  CloseFile(fs, static_cast<OpenFile&>(file), location);
}

TextReader ReadBack(const TextWriter& written) {
  TextReader reader;
  reader.name = written.name;
  reader.dir = written.dir;
  reader.entry = written.entry;
  reader.fd = written.fd;
  StartReading(reader);
  return reader;
}

int PeekByte(FileSystem& fs, TextReader& file, int location) {
  if (file.fd < 0) FailRun(kErrBadFileMode, location, "tallo: " + file.name + ": not open");
  if (file.end_of_data) return -1;
  // Refills only once the buffer is used up: 70000 bytes with no 0x1A take fills of 65536 and
  // 4464, then one of 0 that ends the data.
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
  // The marker is not consumed, and the flag makes later calls return -1 even when more bytes are
  // buffered behind it.
  if (byte == kEndOfFileByte) {
    file.end_of_data = true;
    return -1;
  }
  return byte;
}

int ReadByte(FileSystem& fs, TextReader& file, int location) {
  int byte = PeekByte(fs, file, location);
  // A byte of 0 or more means PeekByte left position below filled, so this step stays within the
  // filled part.
  if (byte >= 0) ++file.position;
  return byte;
}

}  // namespace tallo

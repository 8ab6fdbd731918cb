// Fuzzes the comma-separated value reader on a text file of any bytes, read
// as the bulletin reads the ranked list (a number, then two strings, over
// and over): every read takes at least one byte or ends at the end of data
// with error 62, no value passes 255 bytes, and only a number too large for
// single precision gives another error (6). A line that the writer makes of
// a count and two strings free of quotes and 0x1A reads back as it was.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/failure.h"
#include "rank/csv_values.h"

namespace {

using tallo::FileSystem;

FileSystem& fs = tallo::PosixFileSystem();

// A file in memory holding `bytes`.
struct MemoryFile {
  int fd;
  explicit MemoryFile(const std::string& bytes) : fd(::memfd_create("tallo-fuzz", 0)) {
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      std::abort();
    }
  }
  ~MemoryFile() { ::close(fd); }
};

std::int64_t Consumed(const tallo::TextReader& reader) {
  return reader.offset - static_cast<std::int64_t>(reader.filled - reader.position);
}

void ReadEverything(const std::string& bytes) {
  MemoryFile file(bytes);
  // The bytes are read as the run reads back what it wrote: on the descriptor.
  tallo::TextWriter source;
  source.name = "dnld.log";
  source.fd = file.fd;
  tallo::TextReader reader = tallo::ReadBack(source);
  try {
    for (int value = 0;; ++value) {
      std::int64_t before = Consumed(reader);
      if (value % 3 == 0) {
        tallo::ReadNumberValue(fs, reader, 2);
      } else if (tallo::ReadStringValue(fs, reader, 3).size() > tallo::kMaxValueBytes) {
        std::abort();
      }
      if (Consumed(reader) <= before) std::abort();  // no progress: a reader that hangs
    }
  } catch (const tallo::RunFailure& failure) {
    if (failure.error != tallo::kErrInputPastEnd && failure.error != tallo::kErrOverflow) {
      std::abort();
    }
  }
}

void RoundTrip(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  std::int16_t count = static_cast<std::int16_t>(data[0] | data[1] << 8);
  std::string name(reinterpret_cast<const char*>(data + 2), std::min<std::size_t>(size - 2, 12));
  for (char& c : name) {
    if (c == '"' || c == '\x1A') c = '\'';
  }
  std::string date = name + "!";
  MemoryFile file("");
  // Written and read back through one descriptor, as the run does.
  tallo::TextWriter writer;
  writer.name = "dnld.log";
  writer.fd = file.fd;
  tallo::StartTextFile(writer, /*sequential=*/false);
  tallo::WriteNumberValue(fs, writer, count, 6);
  tallo::WriteValueSeparator(fs, writer, 6);
  tallo::WriteStringValue(fs, writer, name, 6);
  tallo::WriteValueSeparator(fs, writer, 6);
  tallo::WriteStringValue(fs, writer, date, 6);
  tallo::WriteLineEnd(fs, writer, 6);
  tallo::FlushText(fs, writer, 7);
  tallo::TextReader reader = tallo::ReadBack(writer);
  if (tallo::ReadNumberValue(fs, reader, 9) != count) std::abort();
  if (tallo::ReadStringValue(fs, reader, 9) != name) std::abort();
  if (tallo::ReadStringValue(fs, reader, 9) != date) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadEverything(std::string(reinterpret_cast<const char*>(data), size));
  RoundTrip(data, size);
  return 0;
}

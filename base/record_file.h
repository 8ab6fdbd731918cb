// Files of fixed-length records: the caller log and the count file, and the
// named fixed-width fields of a record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "base/file_system.h"
#include "base/open_file.h"

namespace tallo {

struct RecordFile : OpenFile {
  std::int64_t record_length = 0;
};

// The file's current length in bytes, asked of the file system.
std::int64_t FileLength(FileSystem& fs, const RecordFile& file, int location);

// A named fixed-width field of a record.
struct Field {
  std::size_t offset;
  std::size_t width;
};

// Copies the first min(size, width) bytes of `text` into the field and fills
// the rest with blanks. Inline: the count update sets two fields a download.
inline void SetField(std::span<std::uint8_t> record, Field field, std::string_view text) {
  std::size_t n = std::min(text.size(), field.width);
  std::memcpy(record.data() + field.offset, text.data(), n);
  std::memset(record.data() + field.offset + n, ' ', field.width - n);
}

// The field's bytes, exactly its width.
inline std::string_view FieldBytes(std::span<const std::uint8_t> record, Field field) {
  return {reinterpret_cast<const char*>(record.data()) + field.offset, field.width};
}

}  // namespace tallo

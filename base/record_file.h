// Files of fixed-length records addressed by record number (from 1), each
// with one record buffer: the caller log and the count file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"
#include "base/open_file.h"

namespace tallo {

struct RecordFile : OpenFile {
  std::int64_t record_length = 0;
  std::vector<std::uint8_t> buffer;
};

inline constexpr std::int64_t kMaxRecordLength = 32735;

// Opens for reading and writing; a missing file is created empty.
void OpenRecordFile(FileSystem& fs, RecordFile& file, const std::string& path,
                    const std::string& name, std::int64_t record_length, int location);

// Reads record k into the buffer. Bytes at or past the end of the file read
// as 0x00, so a record wholly beyond the end is all zeros.
void ReadRecord(FileSystem& fs, RecordFile& file, std::int64_t k, int location);

// Writes the whole buffer as record k, over an existing record or extending
// the file. A short or failed write ends the run.
void WriteRecord(FileSystem& fs, RecordFile& file, std::int64_t k, int location);

// Writes the whole buffer as record k, the record after the file's last
// whole one (over a part-record there). A write that fails part-way, as on a
// full disk, is cut back off, so the file keeps whole records only.
void AppendRecord(FileSystem& fs, RecordFile& file, std::int64_t k, int location);

// The file's current length in bytes, asked of the file system.
std::int64_t FileLength(FileSystem& fs, const RecordFile& file, int location);

// A named fixed-width field of a record buffer.
struct Field {
  std::size_t offset;
  std::size_t width;
};

// Copies the first min(size, width) bytes of `text` into the field and fills
// the rest with blanks.
void SetField(std::span<std::uint8_t> record, Field field, std::string_view text);

// The field's bytes, exactly its width.
std::string_view FieldBytes(std::span<const std::uint8_t> record, Field field);

}  // namespace tallo

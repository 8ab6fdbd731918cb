// The count file's header record: giving a new or damaged count file its
// header with today's date as the start of counting.
#pragma once

#include <string_view>

#include "base/file_system.h"
#include "base/record_file.h"

namespace tallo {

// True when record 1's count field holds 0, or the file is shorter than one
// record: a new or damaged count file. A file of a few bytes holds no
// record, so the first new record would otherwise be written over record 1,
// where its count would never be ranked.
bool CountFileNeedsHeader(FileSystem& fs, RecordFile& count_file);

// Writes the header record as record 1: count 1, "tallo.$$$", the date
// `today`, spare 0. Later records are left as they are.
void InitCountFile(FileSystem& fs, RecordFile& count_file, std::string_view today);

}  // namespace tallo

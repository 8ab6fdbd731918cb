// The list of every count, for scripts: one line per file of the count file
// in rank order, its rank, count, name and date separated by tabs.
#pragma once

#include <cstdint>
#include <span>

#include "base/file_system.h"
#include "base/text_file.h"
#include "driver/run_state.h"

namespace tallo {

// Ranks the count file's whole records `records` (record 1 the header) and
// writes their list to `output`. A name or date shows its code page 437
// bytes in UTF-8, its trailing blanks dropped and control bytes as "?", so
// that no field holds a tab or a line end.
void WriteCountList(FileSystem& fs, TextWriter& output, std::span<const std::uint8_t> records);

// --list alone: reads the count file, which may be missing (no line then),
// and writes its list to the run's output. Nothing is made, changed or
// locked: a run replaces the count file whole, so the file read is one
// run's counts.
void ListCounts(RunState& state);

}  // namespace tallo

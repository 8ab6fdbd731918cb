// The board's dated logs, found by their names where they are kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/open_file.h"

namespace tallo {

struct DatedLog {
  std::string entry;  // its name in the directory it lies in
  std::uint64_t inode = 0;
  // The board wrote into it since the night before, and may still:
  // --keep spares it.
  bool spared = false;
};

// The dated logs of the log `live_entry` that stand in `dir` as regular
// files, oldest first: by the date their names carry, then by name.
std::vector<DatedLog> DatedLogsIn(FileSystem& fs, const OpenFile& dir,
                                  const std::string& live_entry, int location);

// Puts `logs` in DatedLogsIn's order.
void SortDatedLogs(std::vector<DatedLog>& logs);

}  // namespace tallo

// A plain model of what counting does to a count file, for checking runs: the
// header settled, then each download found by a linear search for the first
// record holding its key, or appended.
#pragma once

#include <string>
#include <vector>

namespace tallo::testing {

// The file keys of the caller log's download records, in log order.
std::vector<std::string> DownloadKeys(const std::string& callers_log);

// The count file after `keys[0..applied)` are counted on `date`, starting from
// `count_file` (given its header if record 1 counts 0 or it is shorter than
// a record).
std::string ModelCountFile(std::string count_file, const std::vector<std::string>& keys,
                           std::size_t applied, const std::string& date);

// Every state a stopped run may leave: as before, or the header settled and
// the first P downloads counted, for every P.
std::vector<std::string> StatesAStoppedRunMayLeave(const std::string& count_file,
                                                   const std::string& callers_log,
                                                   const std::string& date);

}  // namespace tallo::testing

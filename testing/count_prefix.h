// Telling which prefix of a log's downloads a count file holds, for runs of
// the real program: its dates come from the system clock, so a record's date
// is accepted when it is the one it had or one of the run's dates.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tallo::testing {

// The number P such that `after` is `before` with its header settled and the
// first P of `keys` counted, names, counts and spare fields compared byte for
// byte and dates taken from `run_dates`; P = 0 also when `after` is `before`
// unchanged. A part-record at the end of `after` is accepted only as the
// beginning of the record that the next download would append (a write that
// the kernel cut when the process was killed). nullopt when no prefix fits.
std::optional<std::size_t> DownloadsCounted(const std::string& before,
                                            const std::vector<std::string>& keys,
                                            const std::string& after,
                                            const std::vector<std::string>& run_dates);

// The names held by more than one file record (records 2 on) of a count file.
std::vector<std::string> NamesHeldTwice(const std::string& count_file);

}  // namespace tallo::testing

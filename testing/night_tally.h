// The tally of nights, for tests that run many: the downloads the board's
// logs hold against the counts the count file holds, file by file, so that
// a download counted twice and one never counted are each told.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tallo::testing {

// Counts by file key, of a count file's bytes (its header left out).
std::map<std::string, long> CountsOf(const std::string& count_file);

// Downloads by file key, of the whole records of every file in the
// directories `dirs` whose name begins, letter case aside, with "callers.log".
std::map<std::string, long> DownloadsInLogs(const std::vector<std::string>& dirs);

struct Tally {
  long twice = 0;  // counted more often than a log holds them
  long never = 0;  // held by a log more often than counted
  long counted = 0;
  long downloads = 0;
};

// How the counts `counts`, less those of `before` (the count file's before
// the first night), stand against the downloads `downloads`.
Tally TallyOf(const std::map<std::string, long>& counts,
              const std::map<std::string, long>& downloads,
              const std::map<std::string, long>& before = {});

}  // namespace tallo::testing

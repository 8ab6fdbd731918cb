// The web page's facts gathered from the run, and the page written.
#include "driver/web_page_file.h"

#include <algorithm>
#include <string>

#include "base/failure.h"
#include "base/file_names.h"
#include "night/dated_logs.h"
#include "scan/callers_log_scan.h"
#include "scan/download_record.h"

namespace tallo {
namespace {

enum Location {
  kLocReadDatedLogForChart = 1710,
  kLocWriteWebPage = 1711,
};

// The night a dated log's name carries, "-YYYYMMDD" at its end, as the
// bulletin's dates are written: MM-DD-YYYY.
std::string NightOf(const std::string& entry) {
  const std::string digits(DateInDatedName(entry));
  return digits.substr(4, 2) + "-" + digits.substr(6, 2) + "-" + digits.substr(0, 4);
}

std::int64_t DownloadsIn(FileSystem& fs, const RecordFile& log) {
  return ScanCallersLog(fs, log, 0, [](const FileKey&) {}).downloads;
}

}  // namespace

std::vector<NightDownloads> NightsForChart(RunState& state) {
  FileSystem& fs = state.fs;
  NightState& night = state.night;
  const OpenFile& dir = night.place.Dir(state.board);
  std::vector<DatedLog> logs =
      DatedLogsIn(fs, dir, state.callers_log.entry, kLocReadDatedLogForChart);
  std::vector<NightDownloads> nights;
  // Tonight's log, set aside under today's date, is the latest night.
  const bool tonight = night.aside.Due();
  const std::size_t wanted = kChartNights - (tonight ? 1 : 0);
  // The latest first, the logs of one night (names differing in letter
  // case) as one.
  for (auto log = logs.rbegin(); log != logs.rend(); ++log) {
    const std::string date = NightOf(log->entry);
    if (nights.empty() || nights.back().date != date) {
      if (nights.size() == wanted) break;
      nights.push_back({date, 0});
    }
    RecordFile file;
    TakeDescriptor(file, fs.OpenAt(dir.fd, log->entry, OpenMode::kReadNoFollow), dir.fd, log->entry,
                   night.place.NameOf(log->entry), kLocReadDatedLogForChart);
    file.record_length = kCallerRecordLength;
    nights.back().downloads += DownloadsIn(fs, file);
    CloseFile(fs, file, kLocReadDatedLogForChart);
  }
  std::reverse(nights.begin(), nights.end());
  if (tonight) {
    const std::string today = state.clock.TodayText();
    if (nights.empty() || nights.back().date != today) nights.push_back({today, 0});
    nights.back().downloads += DownloadsIn(fs, state.callers_log);
  }
  return nights;
}

void WriteWebPageFile(RunState& state, const TopEntries& top) {
  const std::vector<NightDownloads> nights = NightsForChart(state);
  const std::string today = state.clock.TodayText();
  const std::string start_date = state.counts.StartDate();
  WebPageFacts facts;
  facts.top = &top;
  facts.start_date = start_date;
  facts.today = today;
  facts.bulletin_name = state.bulletin_shown;
  facts.nights = nights;
  WriteText(state.fs, state.page.file.out, WebPage(facts), kLocWriteWebPage);
  FlushText(state.fs, state.page.file.out, kLocWriteWebPage);
}

}  // namespace tallo

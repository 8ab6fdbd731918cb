// The program-wide state of one run, shared by the run driver and every phase.
#pragma once

#include <string>
#include <vector>

#include "driver/conversions.h"
#include "driver/file_system.h"
#include "driver/record_file.h"
#include "driver/text_file.h"
#include "rank/rank_key.h"
#include "screens/console.h"
#include "store/count_store.h"

namespace tallo {

inline constexpr char kCallersLogName[] = "callers.log";
inline constexpr char kCountFileName[] = "tallo.dat";
inline constexpr char kRankedListName[] = "dnld.log";
inline constexpr char kDefaultBulletinName[] = "Tallo.txt";

struct RunState {
  RunState(FileSystem& file_system, Clock& run_clock) : fs(file_system), clock(run_clock) {}

  FileSystem& fs;
  Clock& clock;
  std::string board_dir = ".";  // where the board's files lie
  std::string command_tail;

  // The file table.
  RecordFile callers_log;      // 80-byte records
  RecordFile count_file;       // 26-byte records
  TextWriter ranked_list_out;  // "dnld.log", written
  TextWriter bulletin;
  TextReader ranked_list_in;  // "dnld.log", read back

  std::string bulletin_name;
  std::string ranked_list_path;

  // The text console that the screens and the error report draw on.
  Console console;

  CountStore counts;

  // One key per file record of the count file, in rank order once sorted.
  std::vector<RankKey> rank_keys;
};

}  // namespace tallo

// The state of one run, held by the run driver: the file system and clock it
// runs on, the file table, the console and the count store. Each phase is
// handed the few parts it uses.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/file_system.h"
#include "base/open_file.h"
#include "base/record_file.h"
#include "base/text_file.h"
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

  // Lines on what the run found odd, shown after the console has ended.
  std::vector<std::string> warnings;

  // The text console that the screens and the error report draw on.
  Console console;

  CountStore counts{fs, count_file};
};

// The location numbers of the error report for a failed close.
inline constexpr int kLocCloseCallersLog = 1112;
inline constexpr int kLocCloseCountFile = 1113;
inline constexpr int kLocCloseBulletin = 1114;
inline constexpr int kLocCloseRankedList = 1115;

struct RunFile {
  OpenFile* file;
  int close_location;
};

// The file table, in the order in which a run closes it: the count file
// last, since its lock keeps other runs from the board's files.
inline std::array<RunFile, 5> RunFiles(RunState& state) {
  return {{{&state.callers_log, kLocCloseCallersLog},
           {&state.bulletin, kLocCloseBulletin},
           {&state.ranked_list_out, kLocCloseRankedList},
           {&state.ranked_list_in, kLocCloseRankedList},
           {&state.count_file, kLocCloseCountFile}}};
}

}  // namespace tallo

// Writing the list of every count.
#include "driver/count_list.h"

#include <array>
#include <string>

#include "base/cp437.h"
#include "base/file_names.h"
#include "driver/run.h"
#include "driver/run_output.h"
#include "rank/rank_keys.h"

namespace tallo {
namespace {

enum Location {
  kLocListBoard = 1138,
  kLocListCountFile = 1139,
  kLocWriteList = 1140,
  kLocListNoBoard = 1141,
};

}  // namespace

void WriteCountList(FileSystem& fs, TextWriter& output, std::span<const std::uint8_t> records) {
  std::vector<RankKey> keys = LoadRankKeys(records);
  SortRankKeys(keys);
  std::string line;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    line = std::to_string(i + 1) + '\t' + std::to_string(RankCount(keys[i])) + '\t';
    AppendBoardTextInUtf8(line, RankName(keys[i]));
    line += '\t';
    AppendBoardTextInUtf8(line, RankDate(keys[i]));
    line += '\n';
    WriteText(fs, output, line, kLocWriteList);
  }
}

void ListCounts(RunState& state) {
  OpenBoardOnce(state, kLocListBoard);
  // The list reads the count file alone: two spellings of it refuse the
  // list, as they refuse a run, but the other board files are only looked
  // for, in any spelling, to tell that the directory is a board.
  BoardNames names;
  names.count_file = MatchFileNamesOnce(state.fs, state.board.fd, state.board_dir,
                                        std::array{kCountFileName}, kLocListCountFile)
                         .front();
  names.callers_log =
      MatchFileName(state.fs, state.board.fd, state.board_dir, kCallersLogName, kLocListNoBoard);
  names.night_record =
      MatchFileName(state.fs, state.board.fd, state.board_dir, kNightRecordName, kLocListNoBoard);
  RefuseDirectoryWithoutBoard(state, names, kLocListNoBoard);
  const std::string& entry = names.count_file;
  OpenBoardFile(state.fs, state.board, state.count_file, entry, kCountRecordLength,
                /*links_followed_as=*/nullptr, kLocListCountFile);
  state.counts.Load(state.fs, state.count_file);
  CloseRunFiles(state);
  TextWriter output = RunOutput(state.output_fd);
  WriteCountList(state.fs, output, state.counts.Records());
  FlushText(state.fs, output, kLocWriteList);
}

}  // namespace tallo

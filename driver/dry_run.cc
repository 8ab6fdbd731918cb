// The dry run's own files and its end.
#include "driver/dry_run.h"

#include <unistd.h>

#include "base/failure.h"
#include "bulletin/bulletin_writer.h"
#include "driver/count_list.h"
#include "driver/run_output.h"
#include "screens/terminal.h"

namespace tallo {
namespace {

enum Location {
  kLocReadOwnBulletin = 1136,
  kLocShowDryRun = 1137,
};

// All that has been written to `file`, read back through its descriptor.
std::string WrittenBytes(FileSystem& fs, TextWriter& file) {
  FlushText(fs, file, kLocReadOwnBulletin);
  std::string bytes(static_cast<std::size_t>(file.offset), '\0');
  std::int64_t n = ReadFully(fs, file.fd, bytes.data(), bytes.size(), 0);
  if (n < 0) FailRunForErrno(static_cast<int>(-n), kLocReadOwnBulletin, file.name);
  bytes.resize(static_cast<std::size_t>(n));
  return bytes;
}

}  // namespace

void OpenOwnFile(FileSystem& fs, TextWriter& file, const std::string& name, int location) {
  TakeDescriptor(file, fs.CreateUnnamed(name), -1, name, name, location);
  StartTextFile(file, /*sequential=*/false);
}

std::string ShownBulletin(std::string_view bulletin, bool on_terminal, std::string_view codeset) {
  if (!on_terminal) return std::string(bulletin);
  if (bulletin.starts_with(kBulletinControlLine))
    bulletin.remove_prefix(kBulletinControlLine.size());
  return TerminalText(bulletin, codeset);
}

void ShowDryRun(RunState& state) {
  FileSystem& fs = state.fs;
  // --html=-: the page in place of the bulletin, its bytes as a run writes
  // them, on a terminal too (UTF-8 text).
  const bool page = state.page.to_output;
  std::string bulletin = state.list_counts ? ""
                         : page            ? WrittenBytes(fs, state.page.file.out)
                                           : WrittenBytes(fs, state.bulletin.out);
  // A reader of the output that is slow to read then holds no run off.
  CloseRunFiles(state);
  TextWriter output = RunOutput(state.output_fd);
  if (state.list_counts) {
    WriteCountList(fs, output, state.counts.Records());
  } else {
    WriteText(fs, output,
              page ? bulletin : ShownBulletin(bulletin, isatty(output.fd) == 1, LocaleCodeset()),
              kLocShowDryRun);
  }
  FlushText(fs, output, kLocShowDryRun);
}

}  // namespace tallo

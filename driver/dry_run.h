// A dry run: the whole run in files of its own, then the bulletin (or the
// list of counts) shown on the run's output. Nothing in the board, or where
// the bulletin lives, is made, changed, renamed or removed.
#pragma once

#include <string>
#include <string_view>

#include "base/file_system.h"
#include "base/text_file.h"
#include "driver/run_state.h"

namespace tallo {

// Opens a file of the run's own, named by no directory, for writing and
// reading back, as `name`.
void OpenOwnFile(FileSystem& fs, TextWriter& file, const std::string& name, int location);

// The bulletin's bytes as a dry run shows them: unchanged off a terminal
// (the file a run would write); on a terminal in its character set `codeset`,
// without the control line's two bytes.
std::string ShownBulletin(std::string_view bulletin, bool on_terminal, std::string_view codeset);

// The end of a dry run, once the bulletin is written: every file closed,
// the count file and its lock with them, then the bulletin (or the web page
// of --html=-) or the list on the run's output.
void ShowDryRun(RunState& state);

}  // namespace tallo

// Why a run may not write one of the files or directories it would change,
// in words that tell a file no one may write from one that is another
// user's.
#pragma once

#include <cstdint>
#include <string>

#include "base/accounts.h"
#include "base/failure.h"
#include "base/file_system.h"

namespace tallo {

// Whether the run, as the user `uid`, may write the entry `entry` of `dir`
// (links followed), which `status` describes and messages call `name`:
// error 0 when it may. A file with no write bit at all is "write-protected"
// (refused to root too, as a read-only file is on a DOS disk); one the user
// may not write is "not writable by USER (owned by OWNER)"; any other
// failure of the check is the system's reason.
RunFailure WriteRefusal(FileSystem& fs, int dir, const std::string& entry, const FileStatus& status,
                        const std::string& name, std::uint32_t uid, int location);

}  // namespace tallo

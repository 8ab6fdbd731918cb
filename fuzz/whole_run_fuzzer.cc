// Fuzzes a whole run on a board in a scratch directory (in /dev/shm where
// there is one, so that the syncs cost little). The input's first two bytes
// give the length of the count file that follows; the rest is the caller
// log. Any bytes make a run that succeeds, counts exactly as the plain model
// of the rules says, leaves the caller log as it was and deletes "dnld.log";
// but a log that is not of 80-byte records (no CR LF, line feeds among its
// records; or CR LF lines all shorter than a record), which fails the run
// with error 59 and changes nothing.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/failure.h"
#include "driver/run.h"
#include "testing/board.h"
#include "testing/count_model.h"

namespace {

const char kDate[] = "11-12-1994";

// Made once; left undestroyed, so that the clean-up at exit can still use it.
const std::string& ScratchBoard() {
  static const std::string* dir = [] {
    std::string base = std::filesystem::is_directory("/dev/shm")
                           ? "/dev/shm"
                           : std::filesystem::temp_directory_path().string();
    auto* made = new std::string(base + "/tallo-fuzz-XXXXXX");
    if (::mkdtemp(made->data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchBoard(), ignored);
    });
    return made;
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t count_bytes = (data[0] | data[1] << 8) % (size - 1);
  std::string count_file(reinterpret_cast<const char*>(data + 2), count_bytes);
  std::string log(reinterpret_cast<const char*>(data + 2 + count_bytes), size - 2 - count_bytes);

  const std::string& dir = ScratchBoard();
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::filesystem::remove_all(entry.path());
  }
  tallo::testing::WriteFileBytes(dir + "/callers.log", log);
  tallo::testing::WriteFileBytes(dir + "/tallo.dat", count_file);
  tallo::testing::FixedClock clock(kDate);
  tallo::RunState state(tallo::PosixFileSystem(), clock);
  state.board_dir = dir;
  int status = tallo::RunTallo(state);
  if (tallo::testing::IsNoCallersLog(log)) {
    if (status != tallo::kErrBadRecordLength) std::abort();
    if (tallo::testing::ReadFileBytes(dir + "/tallo.dat") != count_file) std::abort();
    if (tallo::testing::ReadFileBytes(dir + "/callers.log") != log) std::abort();
    return 0;
  }
  if (status != 0) std::abort();

  auto keys = tallo::testing::DownloadKeys(log);
  if (tallo::testing::ReadFileBytes(dir + "/tallo.dat") !=
      tallo::testing::ModelCountFile(count_file, keys, keys.size(), kDate)) {
    std::abort();
  }
  if (tallo::testing::ReadFileBytes(dir + "/callers.log") != log) std::abort();
  if (std::filesystem::exists(dir + "/dnld.log")) std::abort();
  return 0;
}

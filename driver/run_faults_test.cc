// Every file-system call of a run made to fail in turn: the run reports the
// error with its number as exit status, and the count file is left in a state
// a stopped run may leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "driver/failure.h"
#include "testing/board.h"
#include "testing/count_model.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::Call;
using testing::CountRecordBytes;
using testing::DownloadRecord;
using testing::FaultFileSystem;
using testing::FixedClock;
using testing::TempBoard;

const char kDate[] = "04-01-1990";

std::string Log() {
  std::string log;
  const char* names[] = {"a.zip", "b.zip", "a.zip", "c.arc", "new1.zip", "B.ZIP", "new2.lzh"};
  for (int round = 0; round < 5; ++round) {
    for (const char* name : names) log += DownloadRecord(name);
    log += testing::CallerRecord("  >  Logoff");
  }
  return log;
}

std::string CountFile() {
  return CountRecordBytes(1, "tallo.$$$", "01-01-1990") +
         CountRecordBytes(10, "A.ZIP", "02-01-1990") + CountRecordBytes(20, "B.ZIP", "02-01-1990") +
         CountRecordBytes(3, "C.ARC", "03-01-1990");
}

struct Fault {
  Call call;
  const char* call_name;
  int err;
  bool persistent;
};

const Fault kFaults[] = {
    {Call::kOpen, "open", EACCES, false},      {Call::kOpen, "open", EIO, false},
    {Call::kRead, "read", EIO, false},         {Call::kWrite, "write", ENOSPC, true},
    {Call::kWrite, "write", EIO, false},       {Call::kLength, "length", EIO, false},
    {Call::kIdentify, "identify", EIO, false}, {Call::kTruncate, "truncate", EACCES, false},
    {Call::kLock, "lock", EIO, false},         {Call::kSync, "sync", EIO, false},
    {Call::kSync, "sync", ENOSPC, true},       {Call::kClose, "close", EIO, false},
    {Call::kRemove, "remove", EACCES, false},  {Call::kMap, "map", ENOMEM, false},
};

TEST(RunFaults, EveryFailingCallIsReportedAndLosesNoCount) {
  const std::string log = Log();
  const std::string before = CountFile();
  const auto states = testing::StatesAStoppedRunMayLeave(before, log, kDate);
  int call_sites = 0;
  for (const Fault& fault : kFaults) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(fault.call_name) + " #" + std::to_string(nth) + " errno " +
                   std::to_string(fault.err));
      TempBoard board;
      board.Write("callers.log", log);
      board.Write("tallo.dat", before);
      FaultFileSystem fs(PosixFileSystem());
      fs.FailAt(fault.call, nth, fault.err, fault.persistent);
      FixedClock clock(kDate);
      ::testing::internal::CaptureStderr();
      int status = testing::RunOnBoard(fs, board, clock);
      std::string err = ::testing::internal::GetCapturedStderr();
      if (fs.Calls(fault.call) < nth) {
        // The run completed without reaching the fault.
        ASSERT_EQ(status, 0) << err;
        EXPECT_GT(nth, 1) << "the run never makes this call";
        break;
      }
      ++call_sites;
      EXPECT_EQ(status, ErrorNumberForErrno(fault.err, false));
      EXPECT_NE(err.find("Error " + std::to_string(status) + "  at pgm-ctr: "), std::string::npos)
          << err;
      EXPECT_NE(err.find("\ntallo: "), std::string::npos) << err;
      EXPECT_EQ(board.Read("callers.log"), log);
      std::string after = board.Read("tallo.dat");
      EXPECT_NE(std::find(states.begin(), states.end(), after), states.end());
    }
  }
  RecordProperty("call_sites", call_sites);
  EXPECT_GT(call_sites, 40);
}

TEST(RunFaults, ADirectoryThatCannotBeListedLeavesNamesAsSpelled) {
  TempBoard board;
  board.Write("callers.log", Log());
  FaultFileSystem fs(PosixFileSystem());
  fs.FailAt(Call::kList, 1, EACCES, true);
  FixedClock clock(kDate);
  ASSERT_EQ(testing::RunOnBoard(fs, board, clock), 0);
  EXPECT_GT(fs.Calls(Call::kList), 0);
  auto keys = testing::DownloadKeys(Log());
  EXPECT_EQ(board.Read("tallo.dat"), testing::ModelCountFile("", keys, keys.size(), kDate));
}

}  // namespace
}  // namespace tallo

// The error report: its line, and the error number of every system error as
// the manual page gives it.
#include "base/failure.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "testing/failure_of.h"

namespace tallo {
namespace {

// These tests pin the report text, the errno mapping and the thrown failure to exact values. One
// table drives both ErrorNumberForErrno and FailureForErrno, so the two cannot come to disagree on
// a number unnoticed.
TEST(ReportLine, ReadsAsTheErrorReport) {
  EXPECT_EQ(ReportLine(62, 1234), "Error 62  at pgm-ctr: 1234 ");
}

// ENOENT stands in the table twice, as 76 and as 53, because must_exist decides it. ELOOP, EINVAL
// and EBADF have no case of their own and check the default, 51.
TEST(ErrorNumberForErrno, FollowsTheTableOfErrorNumbers) {
  const struct {
    int err;
    bool must_exist;
    int error;
  } cases[] = {
      {ENOMEM, false, 7},   {EIO, false, 57},          {ENOSPC, false, 61}, {EDQUOT, false, 61},
      {EFBIG, false, 61},   {ENAMETOOLONG, false, 64}, {EMFILE, false, 67}, {ENFILE, false, 67},
      {EROFS, false, 70},   {EACCES, false, 75},       {EPERM, false, 75},  {EISDIR, false, 75},
      {ETXTBSY, false, 75}, {EWOULDBLOCK, false, 75},  {ENOENT, false, 76}, {ENOTDIR, false, 76},
      {ENOENT, true, 53},   {ENOTDIR, true, 76},       {ELOOP, false, 51},  {EINVAL, false, 51},
      {EBADF, false, 51},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorNumberForErrno(c.err, c.must_exist), c.error) << "errno " << c.err;
    RunFailure failure = FailureForErrno(c.err, 1234, "tallo.dat", c.must_exist);
    EXPECT_EQ(failure.error, c.error) << "errno " << c.err;
    EXPECT_EQ(failure.location, 1234);
    // Only the start is compared, since for most rows the rest is strerror's text, which belongs
    // to the C library.
    EXPECT_TRUE(failure.words.starts_with("tallo: tallo.dat: ")) << failure.words;
  }
}

// EWOULDBLOCK has fixed words of its own, so here the whole line can be compared.
TEST(FailRunForErrno, ThrowsTheFailureNamingTheFileAndTheReason) {
  RunFailure failure = testing::FailureOf([] { FailRunForErrno(EWOULDBLOCK, 1103, "tallo.dat"); });
  EXPECT_EQ(failure.error, 75);
  EXPECT_EQ(failure.location, 1103);
  EXPECT_EQ(failure.words, "tallo: tallo.dat: held by another program (another run of tallo?)");
}

}  // namespace
}  // namespace tallo

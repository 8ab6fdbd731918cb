// The error report: its line, and the error number of every system error as
// the manual page gives it.
#include "base/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "testing/failure_of.h"

namespace tallo {
namespace {

// Pins the report line, the error number for each listed errno, the thrown failure and the systemd
// hints by exact values. The longer tests walk tables of cases, with messages that name the
// failing row. The last one changes the process's environment, which FailureForErrno reads anew
// for its hints, so it clears both variables before each row and again at the end.
TEST(ReportLine, ReadsAsTheErrorReport) {
  EXPECT_EQ(ReportLine(62, 1234), "Error 62  at pgm-ctr: 1234 ");
}

// ENOENT is the one errno whose number depends on `must_exist`: 53 with it, 76 without, while
// ENOTDIR stays 76 either way. ELOOP, EINVAL and EBADF have no case of their own in the switch and
// show its default, 51.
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
    // Only the start is compared, since the rest varies with the errno and the surroundings: the
    // EROFS row gains a hint when the tests themselves run under a systemd unit.
    EXPECT_TRUE(failure.words.starts_with("tallo: tallo.dat: ")) << failure.words;
  }
}

TEST(FailRunForErrno, ThrowsTheFailureNamingTheFileAndTheReason) {
  // EWOULDBLOCK has fixed words in place of strerror's and never gets a hint, so the whole line
  // can be compared wherever the test runs.
  RunFailure failure = testing::FailureOf([] { FailRunForErrno(EWOULDBLOCK, 1103, "tallo.dat"); });
  EXPECT_EQ(failure.error, 75);
  EXPECT_EQ(failure.location, 1103);
  EXPECT_EQ(failure.words, "tallo: tallo.dat: held by another program (another run of tallo?)");
}

// Under a systemd unit (which sets INVOCATION_ID or JOURNAL_STREAM), a
// read-only file system, or a directory under /home that is missing, may
// be the unit's sandbox: the words name the unit's settings.
TEST(FailureForErrno, UnderASystemdUnitTheSandboxIsNamed) {
  const std::string read_only =
      "tallo: /srv/node2: Read-only file system; under a systemd unit, add the board to the "
      "unit's ReadWritePaths= (and, for a board under /home, set ProtectHome=read-only)";
  const std::string hidden =
      "tallo: /home/bbs: No such file or directory; under a systemd unit, ProtectHome= hides "
      "/home: set ProtectHome=read-only and add the board to ReadWritePaths=";
  // The EROFS hint needs only a unit, whatever the path; the ENOENT hint needs a unit and a path
  // under a home directory, so /srv/bbs gets none. EACCES gets none even with both.
  const struct {
    const char* variable;  // set for the case; none: no unit
    int err;
    const char* file;
    std::string words;
  } cases[] = {
      {nullptr, EROFS, "/srv/node2", "tallo: /srv/node2: Read-only file system"},
      {"INVOCATION_ID", EROFS, "/srv/node2", read_only},
      {"JOURNAL_STREAM", EROFS, "/srv/node2", read_only},
      {nullptr, ENOENT, "/home/bbs", "tallo: /home/bbs: No such file or directory"},
      {"INVOCATION_ID", ENOENT, "/home/bbs", hidden},
      {"INVOCATION_ID", ENOENT, "/srv/bbs", "tallo: /srv/bbs: No such file or directory"},
      {"INVOCATION_ID", EACCES, "/home/bbs", "tallo: /home/bbs: Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    ::unsetenv("INVOCATION_ID");
    ::unsetenv("JOURNAL_STREAM");
    // The value "1" does not matter: the code asks only whether the variable exists.
    if (c.variable != nullptr) ::setenv(c.variable, "1", 1);
    EXPECT_EQ(FailureForErrno(c.err, 1201, c.file).words, c.words);
  }
  ::unsetenv("INVOCATION_ID");
  ::unsetenv("JOURNAL_STREAM");
}

}  // namespace
}  // namespace tallo

// The tests' main: GoogleTest's own, which, run by ctest, also notes each
// test that skipped itself and the reason it gave, in the file that
// TALLO_SKIP_RECORD names. After the tests, cmake/check_skips.cmake shows
// them where ctest's summary is read, and in CI fails on any not allowed.
// Every account its messages name is named by the tests' own table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testing/accounts.h"

namespace {

class SkipRecord : public ::testing::EmptyTestEventListener {
 public:
  explicit SkipRecord(std::string path) : path_(std::move(path)) {}

  // One line a skip: "Suite.Name", a tab and the reason. A skip that
  // cannot be noted is a test that did not run unseen: the program fails.
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const ::testing::TestResult& result = *test.result();
    if (!result.Skipped()) return;
    std::string reason;
    for (int i = 0; i < result.total_part_count(); ++i) {
      if (result.GetTestPartResult(i).skipped()) reason = result.GetTestPartResult(i).message();
    }
    // On one line, and without the ";" at which a CMake list splits.
    for (char& byte : reason) {
      if (byte == '\n' || byte == '\t' || byte == '\r') byte = ' ';
      if (byte == ';') byte = ',';
    }
    const std::string line =
        std::string(test.test_suite_name()) + "." + test.name() + "\t" + reason + "\n";
    // Appended whole by one write, beside the lines of tests run at once.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      std::fprintf(stderr, "cannot note the skip of %s.%s in %s: %s\n", test.test_suite_name(),
                   test.name(), path_.c_str(), std::strerror(errno));
      std::exit(1);
    }
    ::close(fd);
  }

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The words of every run in this process name accounts by the tests' own
  // table, never by the host's.
  tallo::testing::UseTestAccountTable();
  if (const char* record = std::getenv("TALLO_SKIP_RECORD"); record != nullptr && *record != 0) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipRecord(record));
  }
  return RUN_ALL_TESTS();
}

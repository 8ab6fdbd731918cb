// The schedules as the README and the manual page show them are the files
// in examples/: the crontab line, the install command of each schedule and
// what the units run; and the README shows no command twice. A sysop copies
// them from either; .ci/check-scheduling then runs each as installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/board.h"

namespace tallo {
namespace {

std::string Source(const std::string& path) {
  return testing::ReadFileBytes(std::string(TALLO_SOURCE_DIR) + "/" + path);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream split(text);
  for (std::string line; std::getline(split, line);) lines.push_back(line);
  return lines;
}

std::string WithoutLeadingBlanks(const std::string& line) {
  return line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
}

// The README's lines under "### `heading`", up to the next heading outside a
// fenced block.
std::vector<std::string> ReadmeSection(const std::string& heading) {
  std::vector<std::string> section;
  bool in_section = false, in_fence = false;
  for (const std::string& line : Lines(Source("README.md"))) {
    if (!in_section) {
      in_section = line == "### " + heading;
      continue;
    }
    if (line.starts_with("```")) in_fence = !in_fence;
    if (!in_fence && line.starts_with("#")) break;
    section.push_back(line);
  }
  return section;
}

// The section's lines that begin, past their indent, with `start`.
std::vector<std::string> LinesStarting(const std::vector<std::string>& section,
                                       const std::string& start) {
  std::vector<std::string> found;
  for (const std::string& line : section) {
    const std::string bare = WithoutLeadingBlanks(line);
    if (bare.starts_with(start)) found.push_back(bare);
  }
  return found;
}

// The install commands in the section's text, "install -m 644 `files`" up to
// the closing backquote or the line's end.
std::vector<std::string> InstallCommands(const std::vector<std::string>& section,
                                         const std::string& files) {
  std::vector<std::string> found;
  const std::string start = "install -m 644 " + files;
  for (const std::string& line : section) {
    for (std::size_t at = line.find(start); at != std::string::npos;
         at = line.find(start, at + 1)) {
      std::string command = line.substr(at, line.find('`', at) - at);
      command.erase(command.find_last_not_of(' ') + 1);
      found.push_back(command);
    }
  }
  return found;
}

// The one crontab line, of examples/tallo.crontab.
std::string CrontabLine() {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(Source("examples/tallo.crontab"))) {
    if (!line.starts_with("#") && !line.empty()) lines.push_back(line);
  }
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? "" : lines[0];
}

TEST(ScheduleDocuments, TheReadmeShowsEachCommandOnce) {
  std::vector<std::string> shown;
  bool in_fence = false;
  for (const std::string& line : Lines(Source("README.md"))) {
    if (line.starts_with("```")) {
      in_fence = !in_fence;
    } else if (in_fence && line.find_first_not_of(" \t") != std::string::npos) {
      shown.push_back(line);
    }
  }
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end())
      << "shown twice: " << *std::adjacent_find(shown.begin(), shown.end());
}

TEST(ScheduleDocuments, TheCrontabLineIsTheExamplesOwnInTheReadmeAndTheManualPage) {
  const std::string line = CrontabLine();
  EXPECT_EQ(LinesStarting(ReadmeSection("cron"), "30 4 * * * "), std::vector<std::string>{line});
  // The manual page's, without roff's escaped hyphens.
  std::vector<std::string> manual;
  for (const std::string& page_line : Lines(Source("doc/tallo.1"))) {
    if (page_line.starts_with("30 4 * * * ")) {
      manual.push_back(std::regex_replace(page_line, std::regex(R"(\\-)"), "-"));
    }
  }
  EXPECT_EQ(manual, std::vector<std::string>{line});
}

TEST(ScheduleDocuments, EachScheduleHasOneInstallCommand) {
  const struct {
    const char* section;
    const char* files;
  } schedules[] = {
      {"systemd", "tallo-nightly.service"},
      {"Several boards on one host", "tallo-nightly@.service"},
  };
  for (const auto& schedule : schedules) {
    SCOPED_TRACE(schedule.files);
    const std::vector<std::string> commands =
        InstallCommands(ReadmeSection(schedule.section), schedule.files);
    ASSERT_EQ(commands.size(), 1u);
    // The files it installs are in examples/.
    std::istringstream words(commands[0].substr(std::string("install -m 644 ").size()));
    std::vector<std::string> files;
    for (std::string word; words >> word;) files.push_back(word);
    files.pop_back();  // where they go
    for (const std::string& file : files) {
      EXPECT_NO_THROW(Source("examples/" + file)) << file;
    }
  }
}

// Each unit runs the crontab line's command, the template with its
// instance's path for the board, walks there itself (-C), and may write
// that directory alone.
TEST(ScheduleDocuments, TheUnitsRunTheCrontabLinesCommandAndWriteOnlyTheBoard) {
  const std::string line = CrontabLine();
  const std::string command = line.substr(std::string("30 4 * * * ").size());
  const struct {
    const char* unit;
    std::string exec_start;
  } units[] = {
      {"tallo-nightly.service", command},
      {"tallo-nightly@.service", std::regex_replace(command, std::regex(" -C [^ ]+ "), " -C %f ")},
  };
  for (const auto& [unit, expected] : units) {
    SCOPED_TRACE(unit);
    std::vector<std::string> exec_start, working_directory, writable;
    for (const std::string& line : Lines(Source(std::string("examples/") + unit))) {
      for (auto [key, values] : {std::pair{"ExecStart=", &exec_start},
                                 std::pair{"WorkingDirectory=", &working_directory},
                                 std::pair{"ReadWritePaths=", &writable}}) {
        if (line.starts_with(key)) values->push_back(line.substr(std::strlen(key)));
      }
    }
    ASSERT_EQ(exec_start, std::vector<std::string>{expected});
    std::smatch board;
    ASSERT_TRUE(std::regex_search(expected, board, std::regex(" -C ([^ ]+) --set-aside ")));
    EXPECT_EQ(working_directory, std::vector<std::string>{});
    EXPECT_EQ(writable, std::vector<std::string>{board[1].str()});
  }
}

}  // namespace
}  // namespace tallo

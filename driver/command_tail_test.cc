// The command tail that names the bulletin.
#include "driver/command_tail.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallo {
namespace {

// Compares CommandTail's text for fixed argument lists: the program's name at index 0 is left out,
// blanks go from the front alone, and a leading tab or blanks at the end stay.
TEST(CommandTail, JoinsArgumentsAndDropsLeadingBlanks) {
  const struct {
    std::vector<const char*> args;
    std::string tail;
  } cases[] = {
      {{"tallo"}, ""},
      {{"tallo", "Report.TXT"}, "Report.TXT"},
      {{"tallo", "   Report.TXT"}, "Report.TXT"},
      {{"tallo", "  "}, ""},
      {{"tallo", "a.txt", "b.txt"}, "a.txt b.txt"},
      {{"tallo", "News.txt  "}, "News.txt  "},
      {{"tallo", "\tTab.txt"}, "\tTab.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommandTail(static_cast<int>(c.args.size()), c.args.data()), c.tail);
  }
}

}  // namespace
}  // namespace tallo

// The download-record test, as a table of records.
#include "scan/download_record.h"

#include <gtest/gtest.h>

#include <string>

namespace tallo {
namespace {

// An 80-byte record from its first bytes, padded with blanks.
std::string Record(std::string text) {
  text.resize(80, ' ');
  return text;
}

std::string KeyText(const FileKey& key) { return {key.begin(), key.end()}; }

TEST(MatchDownloadRecord, RecognisesTheMarkersAndFormsTheKey) {
  const struct {
    std::string record;
    bool download;
    std::string key;
  } cases[] = {
      {"xxxxxFile [demo.zip] do", true, "DEMO.ZIP    "},
      {"12:00File [Demo.Zip] downloaded by Sam", true, "DEMO.ZIP    "},
      {"     File [] do", true, "            "},               // marker at 12
      {"     File [ABCDEFGHIJKL] do", true, "ABCDEFGHIJKL"},   // marker at 24
      {"     File [ABCDEFGHIJKLM] do", true, "ABCDEFGHIJKL"},  // 13: first 12
      {"     File [ABCDEFGHIJKLMN] do", false, ""},            // marker at 26
      {"     File [abc] do  ] do", true, "ABC         "},      // lowest column
      {"     File [ab] dox] do", true, "AB          "},
      {"     File [abc  ] do", true, "ABC         "},            // trailing blanks
      {"     File [  abc] do", true, "  ABC       "},            // leading blanks stay
      {"     File [a]b] do", true, "A]B         "},              // "]" inside a name
      {"     File [\x81\xE9z] do", true, "\x81\xE9Z         "},  // 0x80-0xFF unchanged
      {"     file [demo.zip] do", false, ""},                    // small f
      {"     File[demo.zip] do", false, ""},                     // missing blank
      {"      File [demo.zip] do", false, ""},                   // starts at column 7
      {"     File [demo.zip] DO", false, ""},
      {"     File [demo.zip]", false, ""},
      {std::string("\0\0\0\0\0File [\0z] do", 17), true, std::string("\0Z          ", 12)},
  };
  for (const auto& c : cases) {
    std::string record = Record(c.record);
    FileKey key{};
    bool download = MatchDownloadRecord(reinterpret_cast<const std::uint8_t*>(record.data()), &key);
    EXPECT_EQ(download, c.download) << c.record;
    if (c.download && download) {
      EXPECT_EQ(KeyText(key), c.key) << c.record;
    }
  }
}

}  // namespace
}  // namespace tallo

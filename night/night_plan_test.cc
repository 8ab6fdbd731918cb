// The night's decisions, one rule a row: how a mark's file is judged, which
// dated logs are of a later night, when the board is said to write into a
// dated log and --keep spares it, and the record a run leaves.
#include "night/night_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "night/night_record_file.h"

namespace tallo {
namespace {

// Checks the decisions against tables whose rows pair made-up facts with the answer expected. The
// helpers build on each other: a mark goes into a followed log, that log into a night state, and
// the state into RecordAfterCounting, so a change to one helper shifts the rows of the tests that
// stand on it. Inodes tell the files apart: 100 is the followed dated log, 200 the live log, 300
// the new log begun after it. A row that fails prints its rule.
LogMark Mark(std::int64_t counted, std::int64_t night_seen, const std::string& name,
             bool hashed = true) {
  LogMark mark;
  mark.device = 1;
  mark.inode = 100;
  mark.counted = counted;
  mark.night_seen = night_seen;
  mark.fingerprint = 0xabc;
  mark.hashed = hashed;
  mark.hash = hashed ? 0x123 : 0;
  mark.name = name;
  return mark;
}

FileStatus Status(std::uint64_t device, std::uint64_t inode, std::int64_t size) {
  FileStatus status;
  status.device = device;
  status.inode = inode;
  status.size = size;
  return status;
}

TEST(NightPlan, AMarksFileIsJudgedByItsInodeItsBytesAndTheMarksHash) {
  // Device 1, inode 100 and fingerprint 0xabc stand for the mark's own file with its 160 counted
  // bytes untouched; 0xdef stands for other bytes. The rows expect inode 100 on device 2 to pass
  // as the mark's file while the bytes agree, and inode 101 to be refused even when they do.
  const LogMark mark = Mark(160, 160, "callers.log-20270101");
  const LogMark old_mark = Mark(160, 160, "callers.log-20270101", /*hashed=*/false);
  const struct {
    const char* rule;
    LogMark mark;
    FileStatus status;
    // None in the row cut to 80 bytes, which has no first 160 bytes to take a fingerprint of.
    std::optional<std::uint64_t> fingerprint;
    MarkedFile verdict;
  } rows[] = {
      {"grown since: counted on from the mark", mark, Status(1, 100, 400), 0xabc,
       MarkedFile::kCountedOn},
      {"its device numbered anew, its bytes the same: counted on", mark, Status(2, 100, 160), 0xabc,
       MarkedFile::kCountedOn},
      {"a mark of the release before, as it left it: read once more for its hash", old_mark,
       Status(1, 100, 160), 0xabc, MarkedFile::kCountedOn},
      {"changed within what was counted, a mark with a hash: the logs searched by it", mark,
       Status(1, 100, 400), 0xdef, MarkedFile::kSoughtByHash},
      {"changed within, a mark of the release before: counted from its start", old_mark,
       Status(1, 100, 400), 0xdef, MarkedFile::kCountedAgain},
      {"cut shorter: the logs searched by the hash", mark, Status(1, 100, 80), std::nullopt,
       MarkedFile::kSoughtByHash},
      {"another inode (a copy, a restore): sought by the hash", mark, Status(1, 101, 160), 0xabc,
       MarkedFile::kNotTheMarks},
      {"another device, other bytes: not the mark's", mark, Status(2, 100, 160), 0xdef,
       MarkedFile::kNotTheMarks},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(JudgeMarkedFile(row.mark, row.status, row.fingerprint), row.verdict) << row.rule;
  }
  // A dated log as its mark left it is followed on with nothing read; one
  // grown, renumbered, or of a mark without a hash is not.
  EXPECT_TRUE(AsTheMarkLeftIt(mark, Status(1, 100, 160)));
  // The failures come one condition at a time: 240 bytes against 160 counted, then device 2
  // against 1, then a mark with no hash.
  EXPECT_FALSE(AsTheMarkLeftIt(mark, Status(1, 100, 240)));
  EXPECT_FALSE(AsTheMarkLeftIt(mark, Status(2, 100, 160)));
  EXPECT_FALSE(AsTheMarkLeftIt(old_mark, Status(1, 100, 160)));
}

TEST(NightPlan, ADatedLogIsOfALaterNightOnlyWhereTheRecordsNightIsKnown) {
  // The dates compare as text, and the comparison is strict: "20270108" is greater than
  // "20270101", while the record's own night is not later than itself. An empty record night gives
  // false before any date is looked at; otherwise every date would compare greater than it.
  const struct {
    const char* rule;
    std::string name, record_night;
    bool later;
  } rows[] = {
      {"a night after the record's", "old/callers.log-20270108", "20270101", true},
      {"the record's own night", "callers.log-20270101", "20270101", false},
      {"a night before it (the logrotate way, before the first record)", "callers.log-20261231",
       "20270101", false},
      {"a record of the release before, no night known", "callers.log-20270108", "", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(OfALaterNight(row.name, row.record_night), row.later) << row.rule;
  }
}

// A followed dated log once a run counted it: set aside at 400 bytes.
FollowedLog Counted(std::int64_t night_seen, std::int64_t from, std::int64_t length,
                    std::int64_t records) {
  FollowedLog log;
  // The mark's counted length is set to `from`, so the condition that counting began at the mark
  // holds in every row, and the answers turn on the records, the length and the night's measure.
  log.mark = Mark(from, night_seen, "callers.log-20270101");
  log.from = from;
  log.records = records;
  // Records are 80 bytes here: two of them from 400 reach 560. With no record and a length of 440,
  // counted stays at 400 and the last 40 bytes are an unfinished record.
  log.counted = from + 80 * records;
  log.length = length;
  return log;
}

TEST(NightPlan, TheBoardIsSaidToWriteIntoADatedLogOnTheNightsItDid) {
  const struct {
    const char* rule;
    FollowedLog log;
    // The two answers may differ. The first needs whole records counted and an earlier night's
    // measure above 0; the second needs a length beyond that measure and nothing more. So a length
    // of 440 over 400 with no whole record is spared but not told of.
    bool still_writes, spared;
  } rows[] = {
      {"a late write since the night: told, and spared by --keep", Counted(400, 400, 560, 2), true,
       true},
      {"a quiet day: nothing told, nothing spared", Counted(400, 400, 400, 0), false, false},
      // A run by hand counted the late write and told of it; the night
      // after finds nothing new.
      {"a run by hand while the board is quiet, a late write after it: the night after the hand's "
       "count tells nothing, yet spares it",
       Counted(400, 560, 560, 0), false, true},
      {"the late write the run by hand counted, told by that run", Counted(400, 400, 560, 2), true,
       true},
      {"the head of a record alone since: nothing told, spared", Counted(400, 400, 440, 0), false,
       true},
      {"a dated log of a later night, counted from its start: not the board's writing",
       Counted(0, 0, 400, 5), false, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(BoardStillWritesInto(row.log), row.still_writes) << row.rule;
    EXPECT_EQ(WrittenSinceTheNightBefore(row.log), row.spared) << row.rule;
  }
}

// The night state of a run that followed the dated log `log` and counted
// the live log to 160 bytes, with marks in force of the night `night`.
NightState Night(const FollowedLog& log, const std::string& night) {
  NightState state;
  // The marks in force are optional and must exist before their fields are filled.
  state.in_force.emplace();
  state.in_force->night = night;
  state.in_force->logs = {log.mark};
  state.followed = {log};
  state.live.entry = "callers.log";
  state.live.status = Status(1, 200, 160);
  state.live.counted = 160;
  state.live.length = 160;
  // Set for every row, yet it reaches the record only where a new log is passed; a run by hand
  // leaves the live log under its own name.
  state.aside.dated_name = "callers.log-20270103";
  state.tonight = "20270103";
  return state;
}

TEST(NightPlan, TheRecordARunLeaves) {
  FollowedLog quiet = Counted(400, 400, 400, 0);
  // Sends the log through the branch that copies its mark whole, where the late log below has its
  // mark built anew from the count.
  quiet.unchanged = true;
  const FollowedLog late = Counted(400, 400, 560, 2);
  const FileStatus new_log = Status(1, 300, 0);
  const struct {
    const char* rule;
    NightState night;
    bool night_run;
    std::optional<FileStatus> new_log;
    std::vector<std::string> names;
    // -1 where the followed log loses its mark: the front mark is then the log set aside, and the
    // check is skipped.
    std::int64_t dated_night_seen;  // of the followed log, where it stays
    std::string record_night;
  } rows[] = {
      {"a quiet dated log keeps its mark through a night",
       Night(quiet, "20270102"),
       true,
       new_log,
       {"callers.log-20270101", "callers.log-20270103", "callers.log"},
       400,
       "20270103"},
      {"a late write: counted on, and the night measures it",
       Night(late, "20270102"),
       true,
       new_log,
       {"callers.log-20270101", "callers.log-20270103", "callers.log"},
       560,
       "20270103"},
      {"a run by hand: the night's measure and the record's night stay",
       Night(late, "20270102"),
       false,
       std::nullopt,
       {"callers.log-20270101", "callers.log"},
       400,
       "20270102"},
      {"a night on an earlier date never makes the record younger",
       Night(quiet, "20270109"),
       true,
       new_log,
       {"callers.log-20270101", "callers.log-20270103", "callers.log"},
       400,
       "20270109"},
      {"a dated log --keep removes tonight loses its mark",
       [&] {
         NightState n = Night(quiet, "20270102");
         // Pruning names directory entries, while marks hold paths below the board. The state's
         // place is left at its default, under which this entry and the mark's name are expected
         // to agree.
         n.pruning.choice.chosen = {"callers.log-20270101"};
         return n;
       }(),
       true,
       new_log,
       {"callers.log-20270103", "callers.log"},
       -1,
       "20270103"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    // 7 and 8 are the new count file's hash and length; no expectation below reads them.
    const NightRecord record = RecordAfterCounting(row.night, row.night_run, 7, 8, row.new_log);
    std::vector<std::string> names;
    for (const LogMark& mark : record.current.logs) {
      names.push_back(mark.name);
      EXPECT_TRUE(mark.hashed) << mark.name;
    }
    EXPECT_EQ(names, row.names);
    EXPECT_EQ(record.current.night, row.record_night);
    // The marks before are kept whole, even in the row where pruning drops the log from the
    // current ones: they must still serve if the new count file never lands.
    EXPECT_EQ(record.before.logs, row.night.in_force->logs);
    if (row.dated_night_seen >= 0) {
      // Followed logs come first in the record, so the front mark is the dated log's.
      EXPECT_EQ(record.current.logs.front().night_seen, row.dated_night_seen);
    }
    if (row.new_log) {
      // The log set aside under its dated name, and the new one after it.
      const LogMark& aside = record.current.logs[record.current.logs.size() - 2];
      // The log set aside keeps its inode 200 and its 160 counted bytes; its mark differs from a
      // live one in name and in the night's measure.
      EXPECT_EQ(aside.counted, 160);
      EXPECT_EQ(aside.inode, 200u);
      EXPECT_EQ(record.current.logs.back().inode, 300u);
      EXPECT_EQ(record.current.logs.back().counted, 0);
    }
  }
}

}  // namespace
}  // namespace tallo

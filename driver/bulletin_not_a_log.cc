// Refusing a bulletin named as a caller log or one that is one.
#include "driver/bulletin_not_a_log.h"

#include <cerrno>

#include "base/failure.h"
#include "base/file_names.h"
#include "night/dated_log_place.h"

namespace tallo {
namespace {

// A bulletin that would take a log's place ends the run here, by two independent tests. The first
// goes by name and directory, so it works even where no file stands yet. The second goes by the
// file that already stands there, and so finds a followed log under whatever name the bulletin was
// given. Both simply return where nothing matches.
enum Location {
  kLocBulletinNamedAsDatedLog = 1301,
  kLocBulletinIsFollowedLog = 1302,
};

std::string OwnName(const char* what) {
  return std::string("; give the ") + what + " a name of its own";
}

}  // namespace

void RefuseBulletinNamedAsDatedLog(FileSystem& fs, const OpenFile& board,
                                   const DatedLogPlace& place, const OpenFile& dir,
                                   const std::string& entry, const std::string& log_entry,
                                   const std::string& tonight, const std::string& bulletin_name,
                                   const char* what) {
  // The names are compared first, so an ordinary bulletin name costs no status call.
  if (!IsDatedLogOfAnySpelling(entry, log_entry)) return;
  const FileStatus here = StatusOf(fs, dir, kLocBulletinNamedAsDatedLog);
  bool in_archive = false;
  // The directories themselves are compared, not their paths, so another spelling of the same
  // directory makes no difference.
  if (!here.SameFile(StatusOf(fs, board, kLocBulletinNamedAsDatedLog))) {
    in_archive =
        place.IsArchive() && here.SameFile(StatusOf(fs, place.dir, kLocBulletinNamedAsDatedLog));
    // In a directory that is neither the board's nor the archive, such a name is allowed.
    if (!in_archive) return;
  }
  // The name below the board the log has, or would have.
  const std::string below = in_archive ? place.path + "/" + entry : entry;
  // This picks only the wording, as both cases are refused. Tonight's name counts only in the
  // directory the log goes to: with an archive, the same name directly in the board gets the
  // general words.
  const bool tonights =
      !tonight.empty() && SameIgnoringCase(entry, tonight) && in_archive == place.IsArchive();
  // Added only where the name given differs: with archive "old", "./old/x" gains " (old/x)" and
  // "old/x" gains nothing.
  const std::string where = below == bulletin_name ? "" : " (" + below + ")";
  FailRun(kErrBadFileName, kLocBulletinNamedAsDatedLog,
          "tallo: " + bulletin_name + ": " +
              (tonights ? "the name " + log_entry + " is set aside under tonight"
                        : "the name of a dated log of " + log_entry) +
              where + OwnName(what));
}

void RefuseBulletinThatIsAFollowedLog(FileSystem& fs, const OpenFile& board,
                                      const RunIdentity& identity,
                                      const std::vector<LogMark>& followed,
                                      const std::string& bulletin_name,
                                      const std::optional<FileStatus>& bulletin, const char* what) {
  if (!bulletin) return;
  for (const LogMark& mark : followed) {
    // Only a file of the mark's inode may be its log.
    if (mark.inode != bulletin->inode) continue;
    const std::string& name = mark.name;
    int fd = OpenLogBelowBoard(fs, board, identity, name, kLocBulletinIsFollowedLog);
    if (fd == -ENOENT || fd == -ELOOP) continue;  // no log stands there: none followed
    if (fd < 0) FailRunForErrno(-fd, kLocBulletinIsFollowedLog, name);
    FileStatus log;
    // The descriptor is closed before either result is judged, so no failure leaves it open; an
    // error from Status is reported ahead of one from closing.
    int rc = fs.Status(fd, &log);
    int closed = CloseDescriptor(fs, fd);
    if (rc == 0) rc = closed;
    if (rc < 0) FailRunForErrno(-rc, kLocBulletinIsFollowedLog, name);
    // An equal inode number is not enough, since files on different file systems can share one.
    if (log.SameFile(*bulletin)) {
      FailRun(kErrBadFileName, kLocBulletinIsFollowedLog,
              "tallo: " + bulletin_name + ": the log " + name +
                  " that the night record follows, the board perhaps still writing into it" +
                  OwnName(what));
    }
  }
}

}  // namespace tallo

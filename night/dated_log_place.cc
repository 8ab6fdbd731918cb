// Opening and judging the archive, and reaching the logs below the board.
#include "night/dated_log_place.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "base/failure.h"
#include "base/file_names.h"

namespace tallo {
namespace {

enum Location {
  kLocOpenArchive = 7201,
  kLocPathOfArchive = 7202,
};

// More directories than any board's archive lies below.
constexpr int kDeepestArchive = 256;

// The open directory `dir` and a descriptor of its parent, closed with it.
class Parent {
 public:
  Parent(FileSystem& fs, int dir, const std::string& shown) : fs_(fs) {
    fd_ = fs.OpenDirectory(dir, "..");
    if (fd_ < 0) FailRunForErrno(-fd_, kLocPathOfArchive, shown);
  }
  ~Parent() { CloseDescriptor(fs_, fd_); }
  Parent(const Parent&) = delete;
  Parent& operator=(const Parent&) = delete;
  int fd() const { return fd_; }

 private:
  FileSystem& fs_;
  int fd_ = -1;
};

FileStatus StatusOfDescriptor(FileSystem& fs, int fd, const std::string& shown) {
  FileStatus status;
  int rc = fs.Status(fd, &status);
  if (rc < 0) FailRunForErrno(-rc, kLocPathOfArchive, shown);
  return status;
}

// How many directories up from `dir` the board is; -1 where the root is
// reached first, or no board within kDeepestArchive.
int LevelsBelowBoard(FileSystem& fs, int dir, const FileStatus& board, const std::string& shown) {
  FileStatus here = StatusOfDescriptor(fs, dir, shown);
  if (here.SameFile(board)) return 0;
  int up = dir;
  std::vector<std::unique_ptr<Parent>> parents;
  for (int level = 1; level <= kDeepestArchive; ++level) {
    parents.push_back(std::make_unique<Parent>(fs, up, shown));
    up = parents.back()->fd();
    FileStatus parent = StatusOfDescriptor(fs, up, shown);
    if (parent.SameFile(board)) return level;
    if (parent.SameFile(here)) return -1;  // the root is its own parent
    here = parent;
  }
  return -1;
}

// The name the directory `child` has in its parent `parent`.
std::string NameIn(FileSystem& fs, int parent, const FileStatus& child, const std::string& shown) {
  std::vector<std::string> names;
  int rc = fs.ListDirectory(parent, &names);
  if (rc < 0) FailRunForErrno(-rc, kLocPathOfArchive, shown);
  for (const std::string& name : names) {
    FileStatus entry;
    rc = fs.StatusAt(parent, name, &entry);
    if (rc == -ENOENT) continue;
    if (rc < 0) FailRunForErrno(-rc, kLocPathOfArchive, shown);
    if (entry.IsDirectory() && entry.SameFile(child)) return name;
  }
  FailRun(kErrBadFileName, kLocPathOfArchive,
          "tallo: " + shown + ": moved while tallo looked for its place in the board");
}

// The path of the directory `dir`, `levels` below the board, by its
// directories' names.
std::string PathBelow(FileSystem& fs, int dir, int levels, const std::string& shown) {
  std::vector<std::string> names;
  std::vector<std::unique_ptr<Parent>> parents;
  int here = dir;
  for (int level = 0; level < levels; ++level) {
    parents.push_back(std::make_unique<Parent>(fs, here, shown));
    names.insert(names.begin(),
                 NameIn(fs, parents.back()->fd(), StatusOfDescriptor(fs, here, shown), shown));
    here = parents.back()->fd();
  }
  std::string path;
  for (const std::string& name : names) path += (path.empty() ? "" : "/") + name;
  return path;
}

}  // namespace

void OpenArchive(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                 const RunIdentity& identity, DatedLogPlace& place) {
  if (!place.IsArchive()) return;
  const std::string shown = ShownBelow(board_path, place.named);
  GuardedWalk walk(fs, identity, kLocOpenArchive);
  // As for the directory a bulletin is made in: for a run as root, a path
  // that no one else may change.
  walk.RefusePathsOthersMayChange("");
  int fd = walk.OpenDirectoryIfThere(board.fd, place.named, board_path);
  if (fd == -ENOENT || fd == -ENOTDIR) {
    FailRun(kErrPathNotFound, kLocOpenArchive,
            "tallo: " + shown +
                ": no such directory for the dated logs (--archive), nothing counted; make it "
                "in the board's directory as the board's user, or name another");
  }
  TakeDescriptor(place.dir, fd, board.fd, place.named, shown, kLocOpenArchive);
  RefuseDirectoryOthersMayWrite(fs, place.dir.fd, shown, identity, kLocOpenArchive);
  const FileStatus archive = StatusOf(fs, place.dir, kLocOpenArchive);
  const FileStatus board_status = StatusOf(fs, board, kLocOpenArchive);
  if (archive.device != board_status.device) {
    FailRun(kErrBadFileName, kLocOpenArchive,
            "tallo: " + shown +
                ": on another file system than the board, where a dated log cannot be renamed "
                "(it is never copied): nothing counted; name a directory inside the board");
  }
  // One file system bound at two places is two mounts, and no rename
  // crosses from one to the other.
  // (A system that numbers no mounts leaves the device to tell.)
  std::uint64_t archive_mount = 0, board_mount = 0;
  int rc = fs.MountOf(place.dir.fd, &archive_mount);
  if (rc == 0) rc = fs.MountOf(board.fd, &board_mount);
  if (rc == -ENOSYS) archive_mount = board_mount = 0;
  if (rc < 0 && rc != -ENOSYS) FailRunForErrno(-rc, kLocOpenArchive, shown);
  if (archive_mount != board_mount) {
    FailRun(kErrBadFileName, kLocOpenArchive,
            "tallo: " + shown +
                ": on another mount than the board (a bind mount), where a dated log cannot be "
                "renamed (it is never copied): nothing counted; name a directory inside the "
                "board on the board's own mount");
  }
  const int levels = LevelsBelowBoard(fs, place.dir.fd, board_status, shown);
  if (levels <= 0) {
    FailRun(
        kErrBadFileName, kLocOpenArchive,
        "tallo: " + shown +
            (levels == 0 ? ": the board's own directory" : ": not inside the board's directory") +
            ", nothing counted; --archive names a directory inside the board (or leave it "
            "out, and the dated logs stay beside the log)");
  }
  place.path = PathBelow(fs, place.dir.fd, levels, shown);
  place.shown = ShownBelow(board_path, place.path);
}

int OpenLogBelowBoard(FileSystem& fs, const OpenFile& board, const RunIdentity& identity,
                      const std::string& name, int location) {
  const PathParts parts = SplitPath(name);
  if (parts.directory.empty()) return fs.OpenAt(board.fd, name, OpenMode::kReadNoFollow);
  int dir = GuardedWalk(fs, identity, location).OpenDirectoryIfThere(board.fd, parts.directory, "");
  if (dir == -ENOTDIR) return -ENOENT;
  if (dir < 0) return dir;
  int fd = fs.OpenAt(dir, parts.last, OpenMode::kReadNoFollow);
  int rc = CloseDescriptor(fs, dir);
  if (rc < 0) {
    if (fd >= 0) CloseDescriptor(fs, fd);
    FailRunForErrno(-rc, location, name);
  }
  return fd;
}

}  // namespace tallo

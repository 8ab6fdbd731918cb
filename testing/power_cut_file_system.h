// A file system for tests that models what a power cut keeps: a file's
// bytes as they were at its last sync, and a directory's entries as they
// were at that directory's last sync. The power goes at a chosen call;
// afterwards it tells every state a name may be found in when the machine
// comes back.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/fault_file_system.h"

namespace tallo::testing {

// One state a name may be found in after the power comes back.
struct SurvivingEntry {
  bool exists = false;
  // nullopt: anything at all, for a file written after its last sync or
  // never synced.
  std::optional<std::string> bytes;
};

class PowerCutFileSystem : public FaultFileSystem {
 public:
  explicit PowerCutFileSystem(FileSystem& real) : FaultFileSystem(real) {}

  // The power goes at call `nth` (from 1): that call and every later one
  // fail with EIO, and nothing they would have done reaches the disk.
  void CutPowerAt(int nth) { FailEveryCallFrom(nth, EIO); }

  // Every state the entry `name` of the directory at `directory_path` may be
  // found in after the power cut: its last change that its directory's sync
  // made durable (or what it was before the run), and each later change.
  std::vector<SurvivingEntry> SurvivingStates(const std::string& directory_path,
                                              const std::string& name);
  // Whether the entry is found holding `bytes` after any power cut: "" when
  // every state it may be found in is so, else what may be found instead.
  std::string NotSurvivingAs(const std::string& directory_path, const std::string& name,
                             const std::string& bytes);

  int OpenAt(int dir, const std::string& name, OpenMode mode) override;
  std::int64_t WriteAt(int fd, const void* buffer, std::size_t size, std::int64_t offset) override;
  int Sync(int fd) override;
  int SyncDirectory(int dir) override;
  int RemoveAt(int dir, const std::string& name) override;
  int RenameAt(int from_dir, const std::string& from, int to_dir, const std::string& to) override;
  int Truncate(int fd, std::int64_t length) override;
  int RenameNoReplaceAt(int from_dir, const std::string& from, int to_dir,
                        const std::string& to) override;
  int ExchangeAt(int dir, const std::string& a, const std::string& b) override;

 private:
  // A file or a directory, by device and inode.
  using Identity = std::pair<std::uint64_t, std::uint64_t>;
  // A file the model knows, by the order it met it in: an inode number
  // freed and given to a new file is then another file.
  using FileIndex = std::size_t;

  struct FileState {
    std::optional<std::string> synced;  // nullopt: not known to be on the disk
    bool written_since_sync = false;
  };
  // A directory entry made to name a file, or removed (nullopt).
  struct EntryChange {
    std::string name;
    std::optional<FileIndex> file;
  };
  struct DirectoryState {
    std::vector<EntryChange> changes;
    std::size_t durable = 0;  // the changes before the directory's last sync
    // What each changed name named before the run first changed it.
    std::map<std::string, std::optional<FileIndex>> before;
  };

  FileIndex NewFile(const Identity& identity, FileState state);
  // The file open as `fd`, met when it is not yet known.
  std::optional<FileIndex> FileOf(int fd);
  DirectoryState& Directory(int dir);
  // The file that `name` of `dir` names now; when it is not yet known, its
  // bytes are taken from the disk.
  std::optional<FileIndex> EntryNow(int dir, const std::string& name);
  // Notes what `name` of `dir` names before the run first changes it; what
  // it names now.
  std::optional<FileIndex> NoteBeforeChange(int dir, const std::string& name);
  // A rename, made by `rename`, noted as its directories see it.
  int NoteRename(int from_dir, const std::string& from, int to_dir, const std::string& to,
                 const std::function<int()>& rename);
  void Change(int dir, const std::string& name, std::optional<FileIndex> file);
  // The file's bytes as written so far, or nullopt when they cannot be read.
  std::optional<std::string> BytesOf(int fd);

  std::vector<FileState> files_;
  std::map<Identity, FileIndex> file_by_identity_;
  std::map<Identity, DirectoryState> directories_;
};

}  // namespace tallo::testing

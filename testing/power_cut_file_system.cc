// The power-cut model: each call is passed to the real file system, and
// what a power cut would keep of it is noted beside.
#include "testing/power_cut_file_system.h"

#include <fcntl.h>
#include <unistd.h>

namespace tallo::testing {

// The identity is pointed at the new state, but the old state stays in files_. Changes noted
// earlier hold indices, so they go on meaning the earlier file even when the disk gives its inode
// number to a new one.
PowerCutFileSystem::FileIndex PowerCutFileSystem::NewFile(const Identity& identity,
                                                          FileState state) {
  files_.push_back(std::move(state));
  return file_by_identity_[identity] = files_.size() - 1;
}

// The model's own look-ups go to real_, so they are neither counted nor failed as calls of the
// run.
std::optional<PowerCutFileSystem::FileIndex> PowerCutFileSystem::FileOf(int fd) {
  FileStatus status;
  if (real_.Status(fd, &status) < 0) return std::nullopt;
  Identity identity{status.device, status.inode};
  auto known = file_by_identity_.find(identity);
  if (known != file_by_identity_.end()) return known->second;
  // Written in place before the model met it: nothing known on the disk.
  return NewFile(identity, {});
}

PowerCutFileSystem::DirectoryState& PowerCutFileSystem::Directory(int dir) {
  FileStatus status;
  // "." of the directory also names the working directory, which has no descriptor.
  if (real_.StatusOfTarget(dir, ".", &status) < 0) status = {};
  // Keyed by device and inode, so two descriptors of one directory share one list of changes.
  return directories_[{status.device, status.inode}];
}

std::optional<std::string> PowerCutFileSystem::BytesOf(int fd) {
  std::int64_t length = real_.Length(fd);
  if (length < 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  // A descriptor open for writing only is read through a reading one of its
  // own, opened anew on the same file.
  int reader = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
  std::int64_t n = ReadFully(real_, reader >= 0 ? reader : fd, bytes.data(), bytes.size(), 0);
  if (reader >= 0) ::close(reader);
  // A read that fails or comes up short gives nullopt, which is not the same as the empty string
  // of an empty file.
  if (n != length) return std::nullopt;
  return bytes;
}

std::optional<PowerCutFileSystem::FileIndex> PowerCutFileSystem::EntryNow(int dir,
                                                                          const std::string& name) {
  FileStatus status;
  if (real_.StatusAt(dir, name, &status) < 0) return std::nullopt;
  Identity identity{status.device, status.inode};
  auto known = file_by_identity_.find(identity);
  if (known != file_by_identity_.end()) return known->second;
  // A file the run has not written: the disk holds what it held at the
  // start. Only a regular file's bytes are compared.
  FileState state;
  int fd = status.IsRegular() ? real_.OpenAt(dir, name, OpenMode::kReadNoFollow) : -1;
  if (fd >= 0) {
    state.synced = BytesOf(fd);
    real_.Close(fd);
  }
  return NewFile(identity, std::move(state));
}

// This has to run before the operation, while the name still leads to its old file. try_emplace
// keeps the first answer only, so after several renames onto one name, before still holds what the
// name had at the start. If the operation then fails, no change is added and the note does no
// harm.
std::optional<PowerCutFileSystem::FileIndex> PowerCutFileSystem::NoteBeforeChange(
    int dir, const std::string& name) {
  std::optional<FileIndex> now = EntryNow(dir, name);
  Directory(dir).before.try_emplace(name, now);
  return now;
}

void PowerCutFileSystem::Change(int dir, const std::string& name, std::optional<FileIndex> file) {
  Directory(dir).changes.push_back({name, file});
}

int PowerCutFileSystem::OpenAt(int dir, const std::string& name, OpenMode mode) {
  if (mode != OpenMode::kCreateNew && mode != OpenMode::kCreatePrivate) {
    return FaultFileSystem::OpenAt(dir, name, mode);
  }
  NoteBeforeChange(dir, name);
  int fd = FaultFileSystem::OpenAt(dir, name, mode);
  if (fd < 0) return fd;
  FileStatus status;
  if (real_.Status(fd, &status) == 0) {
    // Nothing of a new file is known to be on the disk until it is synced.
    Change(dir, name, NewFile({status.device, status.inode}, {}));
  }
  return fd;
}

std::int64_t PowerCutFileSystem::WriteAt(int fd, const void* buffer, std::size_t size,
                                         std::int64_t offset) {
  std::int64_t n = FaultFileSystem::WriteAt(fd, buffer, size, offset);
  if (n < 0) return n;
  // From here until the next successful Sync, the contents after a power cut count as unknown,
  // even if just one byte was written.
  if (std::optional<FileIndex> file = FileOf(fd)) files_[*file].written_since_sync = true;
  return n;
}

int PowerCutFileSystem::Sync(int fd) {
  int rc = FaultFileSystem::Sync(fd);
  if (rc < 0) return rc;
  // Only the contents become durable here; the name that leads to them needs SyncDirectory. A
  // failed sync returns above and leaves the file marked as written.
  if (std::optional<FileIndex> file = FileOf(fd)) files_[*file] = {BytesOf(fd), false};
  return rc;
}

int PowerCutFileSystem::SyncDirectory(int dir) {
  int rc = FaultFileSystem::SyncDirectory(dir);
  if (rc < 0) return rc;
  DirectoryState& directory = Directory(dir);
  // The changes made so far become durable together. Those added later lie past this mark and may
  // or may not survive.
  directory.durable = directory.changes.size();
  return rc;
}

int PowerCutFileSystem::RemoveAt(int dir, const std::string& name) {
  NoteBeforeChange(dir, name);
  int rc = FaultFileSystem::RemoveAt(dir, name);
  if (rc == 0) Change(dir, name, std::nullopt);
  return rc;
}

int PowerCutFileSystem::RenameAt(int from_dir, const std::string& from, int to_dir,
                                 const std::string& to) {
  return NoteRename(from_dir, from, to_dir, to,
                    [&] { return FaultFileSystem::RenameAt(from_dir, from, to_dir, to); });
}

int PowerCutFileSystem::RenameNoReplaceAt(int from_dir, const std::string& from, int to_dir,
                                          const std::string& to) {
  return NoteRename(from_dir, from, to_dir, to,
                    [&] { return FaultFileSystem::RenameNoReplaceAt(from_dir, from, to_dir, to); });
}

int PowerCutFileSystem::NoteRename(int from_dir, const std::string& from, int to_dir,
                                   const std::string& to, const std::function<int()>& rename) {
  std::optional<FileIndex> moved = NoteBeforeChange(from_dir, from);
  NoteBeforeChange(to_dir, to);
  int rc = rename();
  if (rc < 0) return rc;
  // The new name is noted before the old one goes, so a cut between the two changes leaves the
  // file under both names, never under neither. The index is what moves, so the file takes its
  // synced or unsynced state with it.
  Change(to_dir, to, moved);
  Change(from_dir, from, std::nullopt);
  return rc;
}

int PowerCutFileSystem::Truncate(int fd, std::int64_t length) {
  int rc = FaultFileSystem::Truncate(fd, length);
  if (rc < 0) return rc;
  if (std::optional<FileIndex> file = FileOf(fd)) files_[*file].written_since_sync = true;
  return rc;
}

int PowerCutFileSystem::ExchangeAt(int dir, const std::string& a, const std::string& b) {
  // Both entries are read before the exchange, since each name's change needs the file that the
  // other one had.
  std::optional<FileIndex> was_a = NoteBeforeChange(dir, a);
  std::optional<FileIndex> was_b = NoteBeforeChange(dir, b);
  int rc = FaultFileSystem::ExchangeAt(dir, a, b);
  if (rc < 0) return rc;
  Change(dir, a, was_b);
  Change(dir, b, was_a);
  return rc;
}

// Returns the empty string only if every state that a power cut could leave has exactly these
// bytes; otherwise it tells of the first state that does not. If a file is renamed over one of 5
// other bytes and the directory is not synced, the old entry is still possible and the answer is
// "may hold 5 other bytes".
std::string PowerCutFileSystem::NotSurvivingAs(const std::string& directory_path,
                                               const std::string& name, const std::string& bytes) {
  std::vector<SurvivingEntry> states = SurvivingStates(directory_path, name);
  if (states.empty()) return "no state known";
  for (const SurvivingEntry& state : states) {
    if (!state.exists) return "may be missing";
    if (!state.bytes) return "not on stable storage";
    if (*state.bytes != bytes)
      return "may hold " + std::to_string(state.bytes->size()) + " other bytes";
  }
  return "";
}

std::vector<SurvivingEntry> PowerCutFileSystem::SurvivingStates(const std::string& directory_path,
                                                                const std::string& name) {
  int dir = real_.OpenDirectory(kWorkingDirectory, directory_path);
  if (dir < 0) return {};
  const DirectoryState& directory = Directory(dir);
  auto before = directory.before.find(name);
  // A name that the run never changed has no note, so its entry of now is also its entry at the
  // start. EntryNow needs dir, so the directory is closed only afterwards.
  std::optional<FileIndex> entry =
      before != directory.before.end() ? before->second : EntryNow(dir, name);
  real_.Close(dir);
  // A directory's changes reach the disk in their order: every durable one,
  // then any number of the others.
  std::size_t i = 0;
  for (; i < directory.durable; ++i) {
    if (directory.changes[i].name == name) entry = directory.changes[i].file;
  }
  // Suppose the name began as file 0 and its changes lead to files 1, 2 and 3, with the first
  // durable. The loop above has moved entry from 0 to 1, and the one below adds 2 and 3, so three
  // states are possible and file 0 is not among them.
  std::vector<std::optional<FileIndex>> entries{entry};
  for (; i < directory.changes.size(); ++i) {
    if (directory.changes[i].name == name) entries.push_back(directory.changes[i].file);
  }
  std::vector<SurvivingEntry> states;
  for (const std::optional<FileIndex>& file : entries) {
    if (!file) {
      states.push_back({});
    } else if (files_[*file].written_since_sync) {
      states.push_back({true, std::nullopt});
    } else {
      // For a file that was never synced, synced is nullopt here as well, so the entry exists with
      // unknown contents.
      states.push_back({true, files_[*file].synced});
    }
  }
  return states;
}

}  // namespace tallo::testing

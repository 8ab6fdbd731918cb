// Starting the built tallo with fork and exec, on files or a pseudo-terminal.
#include "testing/tallo_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "testing/board.h"
#include "testing/mount_namespace.h"

namespace tallo::testing {
namespace {

// The faked clock, copied where every user may load it: the board's user
// the program may run as cannot always reach the build tree (one under a
// directory of mode 0700). The copy lies in the temporary directory the
// boards lie in, and goes with the test's process however that ends: a
// watcher of its own, outside the test's process tree (which a ctest
// timeout kills whole), removes it once the test's end of a pipe is closed.
class FakedClockCopy {
 public:
  FakedClockCopy() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallo-clock.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    const std::string path = dir_ + "/libtallo_faked_clock.so";
    if (!WatchedUntilTheTestEnds(path) || ::chmod(dir_.c_str(), 0755) != 0) return;
    std::error_code failed;
    std::filesystem::copy_file(TALLO_FAKED_CLOCK_LIBRARY, path, failed);
    if (!failed) std::filesystem::permissions(path, std::filesystem::perms(0755), failed);
    if (!failed) path_ = path;
  }
  ~FakedClockCopy() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  const std::string& path() const { return path_; }

 private:
  // Starts the watcher that removes `library` and its directory once the
  // test's process has ended; false where it could not be started. The
  // watcher waits on a descriptor of the test's process itself, or, where
  // the system has none, on a pipe the test holds, whose end a child the
  // test forks without exec may hold a while longer.
  bool WatchedUntilTheTestEnds(const std::string& library) {
    int ends[2] = {-1, -1};
    int test = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
    if (test < 0) {
      if (::pipe2(ends, O_CLOEXEC) != 0) return false;
      test = ends[0];
    }
    pid_t middle = ::fork();
    if (middle < 0) return false;
    if (middle == 0) {
      // The watcher is the middle one's child, handed to init at once; it
      // holds none of the test's descriptors, ctest's output pipes least.
      if (::setsid() < 0) ::_exit(1);
      if (pid_t watcher = ::fork(); watcher != 0) ::_exit(watcher < 0 ? 1 : 0);
      int null = ::open("/dev/null", O_RDWR);
      if (null < 0) ::_exit(1);
      for (int fd : {0, 1, 2}) ::dup2(null, fd);
      ::dup2(test, 3);
      ::close_range(4, ~0U, 0);
      struct pollfd ended = {3, POLLIN, 0};
      while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
      }
      ::unlink(library.c_str());
      ::rmdir(dir_.c_str());
      ::_exit(0);
    }
    ::close(test == ends[0] ? ends[0] : test);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // A pipe's end stays open, unseen by every program the test starts,
    // until the test's process ends.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string dir_, path_;
};

const std::string& FakedClockLibrary() {
  static const FakedClockCopy copy;
  return copy.path();
}

// What the child runs, made before fork: between fork and exec only
// async-signal-safe calls are made.
struct Exec {
  explicit Exec(const Launch& launch)
      : dir(launch.dir),
        limits(launch.limits),
        break_key_ignored(launch.break_key_ignored),
        passwd_file(launch.passwd_file),
        group_file(launch.group_file),
        kept_descriptors(launch.kept_descriptors) {
    std::sort(kept_descriptors.begin(), kept_descriptors.end());
    strings = launch.through;
    strings.push_back(TALLO_BINARY);
    for (const std::string& arg : launch.args) strings.push_back(arg);
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    if (launch.environment) env_strings = *launch.environment;
    if (!launch.faked_date.empty()) {
      if (!launch.environment) {
        for (char** entry = environ; *entry != nullptr; ++entry) env_strings.push_back(*entry);
      }
      // Under an emulator, the emulator hands the clock to the program it
      // runs; a command the program is started through gets it too, and
      // only its clock changes.
      env_strings.push_back("TALLO_FAKED_DAY=" + launch.faked_date);
      env_strings.push_back((TALLO_EMULATED ? "QEMU_SET_ENV=LD_PRELOAD=" : "LD_PRELOAD=") +
                            FakedClockLibrary());
      // A program built with AddressSanitizer would refuse a library
      // preloaded before its own.
      auto asan =
          std::find_if(env_strings.begin(), env_strings.end(),
                       [](const std::string& entry) { return entry.starts_with("ASAN_OPTIONS="); });
      if (asan == env_strings.end()) {
        env_strings.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
      } else {
        *asan += ":verify_asan_link_order=0";
      }
    }
    if (launch.environment || !launch.faked_date.empty()) {
      for (std::string& s : env_strings) envp.push_back(s.data());
      envp.push_back(nullptr);
    }
  }
  [[noreturn]] void Run() {
    if (!passwd_file.empty() || !group_file.empty()) UsePrivateAccounts();
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    // The program must ignore these itself: nothing it inherits does it.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    ::signal(SIGINT, break_key_ignored ? SIG_IGN : SIG_DFL);
    // Started as a shell starts a program: with standard input, output and
    // error, and nothing else the test holds but what it hands on.
    unsigned first = 3;
    for (int kept : kept_descriptors) {
      if (static_cast<unsigned>(kept) > first) CloseFrom(first, static_cast<unsigned>(kept) - 1);
      first = std::max(first, static_cast<unsigned>(kept) + 1);
    }
    CloseFrom(first, ~0U);
    for (const Launch::Limit& limit : limits) {
      struct rlimit value = {static_cast<rlim_t>(limit.value), static_cast<rlim_t>(limit.value)};
      if (::setrlimit(limit.resource, &value) != 0) ::_exit(127);
    }
    // A command to start it through is found as a shell would find it.
    if (envp.empty()) {
      ::execvp(argv[0], argv.data());
    } else {
      ::execvpe(argv[0], argv.data(), envp.data());
    }
    ::_exit(127);
  }
  // Closes the descriptors from `first` to `last`.
  static void CloseFrom(unsigned first, unsigned last) {
    if (::close_range(first, last, 0) == 0) return;
    for (unsigned fd = first; fd <= last && fd < 1024; ++fd) ::close(static_cast<int>(fd));
  }
  // The account files bind-mounted over the host's where only this process
  // sees them: the mounts go with it, whatever ends it.
  void UsePrivateAccounts() {
    if (EnterMountNamespaceOfItsOwn() != 0) ::_exit(126);
    const std::pair<const std::string*, const char*> binds[] = {{&passwd_file, "/etc/passwd"},
                                                                {&group_file, "/etc/group"}};
    for (const auto& [file, over] : binds) {
      if (!file->empty() && ::mount(file->c_str(), over, nullptr, MS_BIND, nullptr) != 0) {
        ::_exit(126);
      }
    }
    // A name-service cache would answer from the host's files: without its
    // socket the look-ups read the files themselves.
    if (::access(kNameCacheSocket, F_OK) == 0 &&
        ::mount("/dev/null", kNameCacheSocket, nullptr, MS_BIND, nullptr) != 0) {
      ::_exit(126);
    }
  }
  static constexpr char kNameCacheSocket[] = "/var/run/nscd/socket";

  std::string dir;
  std::vector<Launch::Limit> limits;
  bool break_key_ignored;
  std::string passwd_file, group_file;
  std::vector<int> kept_descriptors;
  std::vector<std::string> strings, env_strings;
  std::vector<char*> argv, envp;
};

}  // namespace

pid_t StartTallo(const Launch& launch) {
  Exec exec(launch);
  const std::string out_path = launch.stdout_path.empty() ? "/dev/null" : launch.stdout_path;
  const std::string err_path = launch.stderr_path.empty() ? "/dev/null" : launch.stderr_path;
  // The reader is closed before the program starts, so that its first write
  // already finds none.
  int readerless[2] = {-1, -1};
  if (launch.stdout_reader_gone || launch.stderr_reader_gone) {
    if (::pipe(readerless) != 0) throw std::runtime_error("pipe failed");
    ::close(readerless[0]);
  }
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = launch.stdout_reader_gone
                  ? readerless[1]
                  : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = launch.stderr_reader_gone
                  ? readerless[1]
                  : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    exec.Run();
  }
  if (readerless[1] >= 0) ::close(readerless[1]);
  return pid;
}

std::string FakedDateMissing() {
  if (::access(TALLO_FAKED_CLOCK_LIBRARY, R_OK) != 0) {
    return std::string("the faked clock ") + TALLO_FAKED_CLOCK_LIBRARY + " was not built";
  }
  if (FakedClockLibrary().empty())
    return "the faked clock could not be copied to " +
           std::filesystem::temp_directory_path().string();
  return "";
}

std::string DaysAfter(const std::string& date, int days) {
  std::tm day = {};
  day.tm_year = std::stoi(date.substr(0, 4)) - 1900;
  day.tm_mon = std::stoi(date.substr(5, 2)) - 1;
  day.tm_mday = std::stoi(date.substr(8, 2)) + days;
  day.tm_hour = 12;
  std::time_t moment = ::timegm(&day);
  std::tm normal;
  ::gmtime_r(&moment, &normal);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &normal);
  return text;
}

std::string RunDateAfter(const std::string& first, int days) {
  const std::string iso = DaysAfter(first, days);
  return iso.substr(5, 2) + "-" + iso.substr(8, 2) + "-" + iso.substr(0, 4);
}

std::string DatedLogAfter(const std::string& first, int days) {
  const std::string iso = DaysAfter(first, days);
  return "callers.log-" + iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2);
}

pid_t StartTallo(const std::string& board_dir, const std::string& stderr_path) {
  Launch launch;
  launch.dir = board_dir;
  launch.stderr_path = stderr_path;
  return StartTallo(launch);
}

int WaitForTallo(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return status;
}

int ExitOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return 1000 + WTERMSIG(wait_status);
}

Finished RunProgram(Launch launch) {
  TempBoard capture;  // the captured output lies outside the board
  launch.stdout_path = capture.Path("stdout");
  launch.stderr_path = capture.Path("stderr");
  Finished finished;
  finished.status = ExitOf(WaitForTallo(StartTallo(launch)));
  if (!launch.stdout_reader_gone) finished.output = capture.Read("stdout");
  if (!launch.stderr_reader_gone) finished.errors = capture.Read("stderr");
  return finished;
}

Finished RunProgramIn(const std::string& dir, std::vector<std::string> args) {
  Launch launch;
  launch.dir = dir;
  launch.args = std::move(args);
  return RunProgram(launch);
}

Finished RunOnPseudoTerminal(const Launch& launch, int rows, int columns) {
  Exec exec(launch);
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) exec.Run();
  Finished finished;
  if (child < 0) {
    finished.status = -2;
    return finished;
  }
  char buffer[4096];
  for (;;) {
    struct pollfd wait_for = {master, POLLIN, 0};
    if (::poll(&wait_for, 1, 20000) <= 0) break;  // nothing for 20 s: give up
    ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the program has closed the terminal
    finished.output.append(buffer, static_cast<std::size_t>(got));
  }
  finished.status = ExitOf(WaitForTallo(child));
  ::close(master);
  return finished;
}

}  // namespace tallo::testing

// Running the built tallo as a process of its own: for the tests that kill
// it, start several at once, give it a terminal or limits, or look at its
// output.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallo::testing {

// How to start the program.
struct Launch {
  std::string dir;                // where it runs
  std::vector<std::string> args;  // after the program's name
  // A command the program is started through, with its arguments (setpriv
  // and the capabilities it keeps, say); none when empty.
  std::vector<std::string> through;
  // Its whole environment; the test's own when not given.
  std::optional<std::vector<std::string>> environment;
  // Files for standard output and standard error; /dev/null when empty.
  // Standard input is always /dev/null.
  std::string stdout_path;
  std::string stderr_path;
  // Standard output, or standard error, a pipe whose reader has gone, in
  // place of stdout_path or stderr_path.
  bool stdout_reader_gone = false;
  bool stderr_reader_gone = false;
  // Started with SIGINT ignored, as under nohup; else at its default.
  bool break_key_ignored = false;
  // Resource limits (RLIMIT_FSIZE, RLIMIT_AS...) the program starts under,
  // soft and hard alike.
  struct Limit {
    int resource;
    std::uint64_t value;
  };
  std::vector<Limit> limits;
  // Files the program sees as /etc/passwd and /etc/group, bind-mounted over
  // them in a mount namespace of its own (root only); the host's when empty.
  // PrivateAccounts (testing/accounts.h) makes them.
  std::string passwd_file;
  std::string group_file;
  // Descriptors of the test's that the program is handed beside standard
  // input, output and error, as they are numbered here; every other is
  // closed, as a shell starts a program.
  std::vector<int> kept_descriptors;
  // The date (YYYY-MM-DD) the program's clock shows, from 04:30 on that
  // day, through the faked clock preloaded into it (testing/faked_clock.cc):
  // each of many nights a day of its own. The program's own date when empty.
  std::string faked_date;
};

// Why a test cannot give the program a date of its own, or "" when it can.
std::string FakedDateMissing();

// The date `days` days after `date` (YYYY-MM-DD).
std::string DaysAfter(const std::string& date, int days);

// The night `days` after `first` (YYYY-MM-DD): its date as the run's clock
// gives it (MM-DD-YYYY), and the name its dated log takes.
std::string RunDateAfter(const std::string& first, int days);
std::string DatedLogAfter(const std::string& first, int days);

// Starts the program; the process id.
pid_t StartTallo(const Launch& launch);
pid_t StartTallo(const std::string& board_dir, const std::string& stderr_path = "");

// Waits for the process; its wait status (for WIFEXITED, WIFSIGNALED...).
int WaitForTallo(pid_t pid);

// The exit status of a process that exited, or 1000 + the signal that
// ended it.
int ExitOf(int wait_status);

struct Finished {
  int status = -1;     // as ExitOf gives it; -2 when no pseudo-terminal could be had
  std::string output;  // standard output, or all the terminal received
  std::string errors;  // standard error (on a pseudo-terminal: in `output`)
};

// Runs the program to its end, standard output and standard error captured.
Finished RunProgram(Launch launch);
// The same, in `dir` with the arguments `args` and nothing else given.
Finished RunProgramIn(const std::string& dir, std::vector<std::string> args);

// Runs the program to its end on a pseudo-terminal of `rows` x `columns` as
// its standard input, output and error.
Finished RunOnPseudoTerminal(const Launch& launch, int rows = 25, int columns = 80);

}  // namespace tallo::testing

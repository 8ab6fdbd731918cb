// For tests: a terminal back end that writes into a pipe, and what it sent.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "screens/console.h"
#include "screens/terminal.h"

namespace tallo::testing {

class PipeTerminal {
 public:
  explicit PipeTerminal(const char* no_color = nullptr, std::string_view codeset = "UTF-8") {
    if (pipe(fds_) != 0) throw std::runtime_error("pipe failed");
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    OpenTerminal(terminal, fds_[1], no_color, codeset);
  }
  ~PipeTerminal() {
    close(fds_[0]);
    close(fds_[1]);
  }
  PipeTerminal(const PipeTerminal&) = delete;
  PipeTerminal& operator=(const PipeTerminal&) = delete;

  // Shows `console` from now on.
  void Attach(Console& console) { console.terminal = &terminal; }

  // The bytes sent since the last call.
  std::string Take() {
    std::string bytes;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds_[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    return bytes;
  }

  Terminal terminal;

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace tallo::testing

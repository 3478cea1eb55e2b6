// Runs the player program as a child process and collects its exit status and standard streams.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct ProcessResult {
  bool exited = false;     // ended by exit (not by a signal or the time-out)
  int exit_status = -1;    // when exited
  int signal = 0;          // when ended by a signal
  bool timed_out = false;  // killed after the time-out
  std::string out;         // standard output
  std::string err;         // standard error
};

class ChildProcess {
 public:
  // start `program` with `arguments`; standard input is /dev/null
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // wait for the end (killing the child after the time-out) and collect its output
  ProcessResult wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  int _pid = -1;
  int _out_fd = -1;
  int _err_fd = -1;
  bool _waited = false;
};

// path of the built run_player
std::string run_player_path();
// run run_player to its end with these arguments
ProcessResult run_player(const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

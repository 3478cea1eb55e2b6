// Runs the player program as a child process and collects its exit status and standard streams.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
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
  // start `program` with `arguments` in `working_directory` (empty: the caller's); standard input is /dev/null
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& working_directory = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // wait for the end (killing the child after the time-out) and collect its output
  ProcessResult wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // read the child's output while it runs until its standard error holds `text`; false on time-out or end.
  // What was read stays part of the result of wait().
  bool wait_for_err(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // standard error read so far by wait_for_err
  const std::string& err_so_far() const { return _err_early; }
  // send a signal to the running child
  void send_signal(int signal_number);
  // process id of the child
  int pid() const { return _pid; }

 private:
  // read what is ready on the two pipes within the time-out; false when both have ended
  bool _read_some(std::string& out, std::string& err, std::chrono::milliseconds timeout);
  std::string _out_early;
  std::string _err_early;
  bool _out_open = true;
  bool _err_open = true;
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

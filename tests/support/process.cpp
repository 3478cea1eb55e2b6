#include "tests/support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& working_directory) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  _pid = ::fork();
  if (_pid < 0) throw std::runtime_error("fork failed");
  if (_pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // the player must ignore SIGPIPE itself: start it with the default disposition; SIGINT too, as from a
    // terminal, whatever this test inherited (a shell script cannot trap a signal ignored when it starts)
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    if (!working_directory.empty() && ::chdir(working_directory.c_str()) != 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  _out_fd = out_pipe[0];
  _err_fd = err_pipe[0];
}

ChildProcess::~ChildProcess() {
  if (!_waited && _pid > 0) {
    ::kill(_pid, SIGKILL);
    ::waitpid(_pid, nullptr, 0);
  }
  if (_out_fd >= 0) ::close(_out_fd);
  if (_err_fd >= 0) ::close(_err_fd);
}

bool ChildProcess::_read_some(std::string& out, std::string& err, std::chrono::milliseconds timeout) {
  if (!_out_open && !_err_open) return false;
  pollfd fds[2] = {{_out_open ? _out_fd : -1, POLLIN, 0}, {_err_open ? _err_fd : -1, POLLIN, 0}};
  if (::poll(fds, 2, static_cast<int>(timeout.count())) <= 0) return true;
  char buffer[4096];
  if (_out_open && (fds[0].revents & (POLLIN | POLLHUP))) {
    const ssize_t n = ::read(_out_fd, buffer, sizeof buffer);
    if (n <= 0)
      _out_open = false;
    else
      out.append(buffer, static_cast<std::size_t>(n));
  }
  if (_err_open && (fds[1].revents & (POLLIN | POLLHUP))) {
    const ssize_t n = ::read(_err_fd, buffer, sizeof buffer);
    if (n <= 0)
      _err_open = false;
    else
      err.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

bool ChildProcess::wait_for_err(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (_err_early.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !_read_some(_out_early, _err_early, left)) return false;
  }
  return true;
}

void ChildProcess::send_signal(int signal_number) {
  if (!_waited && _pid > 0) ::kill(_pid, signal_number);
}

ProcessResult ChildProcess::wait(std::chrono::milliseconds timeout) {
  ProcessResult result;
  result.out = std::move(_out_early);
  result.err = std::move(_err_early);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (_out_open || _err_open) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(_pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    _read_some(result.out, result.err, left);
  }
  int status = 0;
  ::waitpid(_pid, &status, 0);
  _waited = true;
  if (WIFEXITED(status)) {
    result.exited = !result.timed_out;
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::string run_player_path() { return RUN_PLAYER_PATH; }

ProcessResult run_player(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) {
  ChildProcess child(run_player_path(), arguments);
  return child.wait(timeout);
}

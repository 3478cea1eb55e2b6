// Starting a program of the tree from a benchmark driver, its standard input from /dev/null and its output out
// of the driver's own.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// starts `program` with `arguments` (after its own name), its standard output and error going to `output` (an
// open file descriptor) or, when that is -1, to /dev/null; its process id, or a std::runtime_error "cannot start
// PROGRAM: REASON"
inline pid_t quiet_spawn(const std::string& program, const std::vector<std::string>& arguments, int output = -1) {
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  for (const int fd : {1, 2}) {
    if (output < 0)
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
    else
      posix_spawn_file_actions_adddup2(&actions, output, fd);
  }
  pid_t pid = -1;
  const int status = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(status));
  return pid;
}

}  // namespace bench

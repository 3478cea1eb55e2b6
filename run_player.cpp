// Entry point: one player process; ends only by a failure (status 1) or the command line (0, 2).
#include <csignal>
#include <exception>
#include <string>

#include "agent/agent.hpp"
#include "agent/command_line.hpp"
#include "utils/errors.hpp"
#include "utils/log.hpp"

int main(int argc, char** argv) {
  set_log_threshold(LogLevel::INFO);
  // a write to a closed link must fail as an error, never end the process by a signal
  std::signal(SIGPIPE, SIG_IGN);
  int exit_status = 0;
  const auto options = parse_command_line(argc, argv, exit_status);
  if (!options) return exit_status;
  try {
    Agent agent(*options);
    for (;;) agent.run();
  } catch (const Failure& failure) {
    log_record(LogLevel::ERROR, failure.kind() + ": " + failure.what());
  } catch (const std::bad_alloc&) {
    log_record(LogLevel::ERROR, "OutOfMemory: memory exhausted");
  } catch (const std::exception& error) {
    log_record(LogLevel::ERROR, std::string("InternalError: ") + error.what());
  }
  return 1;
}

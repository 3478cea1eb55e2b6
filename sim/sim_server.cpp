// Entry point of the stand-in server: options, then one run; exit 0 at the end of the duration.
#include <csignal>
#include <exception>
#include <string>

#include "sim/kinematic_world.hpp"
#include "sim/server.hpp"
#include "sim/server_log.hpp"
#include "sim/server_options.hpp"

namespace {
sim::Server* g_server = nullptr;
volatile std::sig_atomic_t g_signal = 0;

void on_signal(int signal_number) {
  g_signal = signal_number;
  if (g_server != nullptr) g_server->stop.store(true);
}
}  // namespace

int main(int argc, char** argv) {
  int exit_status = 0;
  const auto options = sim::parse_server_command_line(argc, argv, exit_status);
  if (!options) return exit_status;
  std::signal(SIGPIPE, SIG_IGN);
  try {
    sim::KinematicWorld world;
    sim::Server server(*options, world);
    g_server = &server;
    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    server.run();
    g_server = nullptr;
  } catch (const std::exception& error) {
    sim::log_error(error.what());
    return 1;
  }
  // ended by a signal: 128 + its number, as a shell reports it
  return g_signal != 0 ? 128 + g_signal : 0;
}

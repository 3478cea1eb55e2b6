// The command line of sim_server.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/game/kickoff_lying.hpp"
#include "sim/server.hpp"

namespace sim {

// the world the server simulates
enum class WorldKind { PHYSICS, KINEMATIC };

// the options of one run: the server's own, and what sim_server builds around it
struct SimServerOptions {
  ServerOptions server;
  WorldKind world = WorldKind::PHYSICS;
  std::string record;                    // JSON lines file of the game; empty: none
  std::string picture;                   // SVG top view of the field, with its page beside it; empty: none
  std::vector<LyingStart> lying;         // robots laid down at kick-off (physics world only)
  unsigned seed = 0;                     // jitter of those placements; 0: none
  int watch_port = -1;                   // the live view's HTTP port; 0: any free port; -1: no live view
  std::string watch_host = "127.0.0.1";  // the address it listens on
  int physics_threads = 1;               // MuJoCo's thread pool (physics world only); 1: the stepping thread alone
};

// the options, or nothing with the exit status to end with: 0 after --help, 2 after a usage error
std::optional<SimServerOptions> parse_server_command_line(int argc, const char* const* argv, int& exit_status);

}  // namespace sim

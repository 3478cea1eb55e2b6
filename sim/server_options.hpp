// The command line of sim_server.
#pragma once

#include <optional>

#include "sim/server.hpp"

namespace sim {

// the options, or nothing with the exit status to end with: 0 after --help, 2 after a usage error
std::optional<ServerOptions> parse_server_command_line(int argc, const char* const* argv, int& exit_status);

}  // namespace sim

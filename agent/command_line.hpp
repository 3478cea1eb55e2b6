// Command line of run_player.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "decision_maker/decision_maker.hpp"

struct PlayerOptions {
  std::string host = "127.0.0.1";
  int port = 60000;
  int number = 0;
  std::string team = "test";
  // evaluation of the walking network: in play, walk with this motion command (forward m/s, sideways m/s,
  // turn rad/s) instead of taking a role
  std::optional<std::array<double, 3>> walk_command;
  // the decision rules: "default" (today's) or "attack" (kick towards the opponent goal)
  std::string tactics = "default";
  // the attacking rules: the carrier shoots when the ball is at most this far from the opponent goal's centre
  // [m], and dribbles farther out
  double shoot_range = DecisionMaker::SHOOT_RANGE;
  // the get-up chooses a routine for a robot that has lain on a side for 1 s (GetUp::from_side); off: none while it
  // lies on a side
  bool get_up_from_side = false;
};

// parse the arguments; on help or a usage error returns nothing and sets exit_status (0 or 2),
// having printed the help to standard output or the usage message to standard error
std::optional<PlayerOptions> parse_command_line(int argc, const char* const* argv, int& exit_status);

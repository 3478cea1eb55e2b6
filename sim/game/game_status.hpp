// The game as the server holds it at the end of a cycle, read-only: what the record, the picture, the status
// lines, the summary and the test hooks of the game read of it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/field/field.hpp"
#include "sim/game/referee.hpp"
#include "sim/worlds/world.hpp"

namespace sim {

// counts of one run, written by the server and its links as they go
struct ServerSummary {
  long cycles = 0;            // cycles completed (steps of the world)
  int registered = 0;         // players registered
  int dropped = 0;            // players dropped: silent, bad input, closed connection
  int turned_away = 0;        // connections refused at registration, or closed at once
  int refused = 0;            // of those, closed at once: from a refused address, or too many waiting for init
  long messages = 0;          // server messages sent
  long replies = 0;           // replies received
  long complete_cycles = 0;   // cycles in which every player sent a message answered it exactly once
  long unknown_commands = 0;  // commands in replies with a name the server does not know, ignored
};

// one player in the game
struct PlayerStatus {
  long id = 0;  // the player's link: never reused in a run
  std::string_view team;
  int number = 0;
  Side side = Side::LEFT;
  RobotId robot = -1;
  std::string_view activity;  // the kind of its latest commands (activity_of)
  long messages = 0;          // messages sent to it
  long replies = 0;           // its replies taken
};

struct GameStatus {
  ServerSummary summary;
  const Referee& referee;
  const World& world;
  // [0] plays on the left, [1] on the right; "" is a side given up, free for the next team
  std::span<const std::string> teams;
  std::vector<PlayerStatus> players;  // in the game, in order of registration
};

// the order of the status lines, the record and the picture: the left side first, each side by number
inline bool side_then_number(const auto& a, const auto& b) {
  return std::pair(a.side, a.number) < std::pair(b.side, b.number);
}

}  // namespace sim

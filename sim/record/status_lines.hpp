// What the server writes of the game on standard output and in its log: the status lines once a second of
// game time (`--status`) and the lines at the end of a run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sim/game/game_status.hpp"

namespace sim {

class StatusLines {
 public:
  // "t T  MODE  score L:R", then a line per robot, left team first, each team by number: team, number,
  // torso position, upright or fallen, and the word for what it did since the last call (activity_word)
  std::string text(const GameStatus& game);

 private:
  // a player's torso at the last call, to tell standing from walking in the next one
  struct Seen {
    Eigen::Vector3d pos = Eigen::Vector3d::Zero();  // [m] field frame
    double heading = 0.0;                           // [rad]
    bool fallen = false;
  };
  std::map<long, Seen> _seen;  // by PlayerStatus::id
};

// the log lines at the end of a run: the game over (or interrupted), each player's messages and replies, and
// the summary of the counts and the score
std::vector<std::string> end_of_run_lines(const GameStatus& game, bool interrupted);

// the players in the game, left team first, by number
std::vector<const PlayerStatus*> by_side_and_number(const GameStatus& game);

}  // namespace sim

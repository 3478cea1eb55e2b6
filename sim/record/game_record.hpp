// The record of a game: one JSON object per line, for later measurement.
#pragma once

#include <fstream>
#include <string>

#include "sim/record/game_view.hpp"

namespace sim {

// one line (without its newline):
//   {"t":1.50,"pm":"PlayOn","score":[0,0],"ball":[x,y,z],"robots":[{"team":"Tavrelings","number":1,
//    "side":"left","pos":[x,y,z],"quat":[w,x,y,z],"fallen":false,"joints":[a0,...,a22]},...]}
// t to the hundredth as in the server's messages, joint angles [rad] to JOINT_DECIMALS, the other numbers
// in their shortest exact text; robots as in the view (left team first, by number); pos and quat of the
// torso in the field frame
std::string record_line(const GameView& view);

// decimals of the recorded joint angles: 0.001 rad is less than a tenth of a degree
inline constexpr int JOINT_DECIMALS = 3;

// a text as a JSON string, quotes included
std::string json_string(const std::string& text);

// the file of a record, written line by line
class GameRecord {
 public:
  // record at least this often [s]: every fifth cycle
  static constexpr double INTERVAL = 0.1;

  // opens (and empties) the file; std::runtime_error naming the file when it cannot be written
  explicit GameRecord(const std::string& path);
  // append the line of the view and flush it, so that the file can be read while the game runs
  void write(const GameView& view);

  std::string path;

 private:
  std::ofstream _file;
};

}  // namespace sim

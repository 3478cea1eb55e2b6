// A game record read back: the lines the server's --record wrote, one frame per line.
#pragma once

#include <Eigen/Core>
#include <array>
#include <cstddef>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/worlds/world.hpp"

namespace sim {

// a record that cannot be read: the message names the file, the line and what was wrong there
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// one robot in one frame
struct RecordedRobot {
  std::string team;
  int number = 0;
  bool left = true;                               // plays on the left
  Eigen::Vector3d pos = Eigen::Vector3d::Zero();  // torso origin, field frame [m]
  Eigen::Vector4d quat{1.0, 0.0, 0.0, 0.0};       // torso orientation (w, x, y, z), field frame
  // down by t1::FallRule over the frames of the record (read_record marks it from the torso heights; the
  // record's own flag says only whether the torso was below the fallen height in that frame)
  bool fallen = false;
  std::optional<std::array<double, JOINT_COUNT>> joints;  // [rad] joint order; absent in older records
};

// one line of the record
struct RecordedFrame {
  double time = 0.0;  // [s] game clock
  std::string playmode;
  int goals_left = 0;
  int goals_right = 0;
  Eigen::Vector3d ball = Eigen::Vector3d::Zero();  // centre, field frame [m]
  std::vector<RecordedRobot> robots;
};

struct Record {
  std::vector<RecordedFrame> frames;  // in the order of the file, game time rising
  // the team names seen, the left team's first; empty where no robot of that side was recorded
  std::string team_left;
  std::string team_right;
};

// the longest line read: a frame of 14 robots with their joints takes under 15 kB; a longer line (an endless one
// such as /dev/zero) is a RecordError after this many bytes, so memory stays bounded
inline constexpr std::size_t MAX_RECORD_LINE = 1024 * 1024;  // [bytes]

// one line of a record; RecordError naming what is wrong (the caller adds file and line)
RecordedFrame parse_record_line(std::string_view line);

// mark every robot of every frame fallen or not by t1::FallRule over the frames before it, robot by robot
void mark_downs(Record& record);

// the whole file, its robots marked by mark_downs; empty lines are skipped, a record without frames is an error
Record read_record(const std::string& path);
// the same from a stream, its messages naming it `name`
Record read_record(std::istream& in, const std::string& name);

}  // namespace sim

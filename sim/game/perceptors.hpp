// The text of one server message: clocks and game state, the inertial sensors and torso pose, the joints,
// and on vision cycles what the camera sees.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/game/camera.hpp"
#include "sim/game/robot_markers.hpp"
#include "sim/worlds/world.hpp"

namespace sim {

// the game state every player receives
struct GameState {
  double time = 0.0;       // [s] server clock
  double play_time = 0.0;  // [s] game clock, still in BeforeKickOff
  std::string_view playmode;
  std::string_view team_left;   // empty until the team on the left has registered
  std::string_view team_right;  // empty until the team on the right has registered
  int score_left = 0;
  int score_right = 0;
};

// one point in view and its reading
struct SeenPoint {
  std::string_view name;
  Polar reading;
};

// a robot with at least one of its markers in view, and those markers
struct SeenRobot {
  std::string_view team;
  int number = 0;
  std::vector<SeenPoint> parts;  // "head", "lfoot", "rfoot", in that order
};

// what one camera sees
struct Sightings {
  std::vector<SeenPoint> markers;  // field markers, in the order of FIELD_MARKERS
  std::optional<Polar> ball;
  std::vector<SeenRobot> robots;  // in the order given
};

// a robot as the cameras see it
struct RobotInView {
  std::string_view team;
  int number = 0;
  RobotMarkers markers;
};

// every field marker, the ball and each robot's markers that lie in the field of view; the robots include
// the one whose camera it is
Sightings camera_sightings(const CameraPose& camera, const FieldOfView& view, const Eigen::Vector3d& ball,
                           const std::vector<RobotInView>& robots);

// the whole message for one robot, in this order:
//   (time (now T))(GS (t P)(pm MODE)(tl LEFT)(tr RIGHT)(sl N)(sr N))
//   (quat (n torso_quat)(q w x y z))(pos (n torso_pos)(p x y z))(GYR (n torso_gyro)(rt x y z))
//   (ACC (n torso_acc)(a x y z)) then 23 x (HJ (n NAME)(ax DEG)(vx DEG_PER_S))
//   then, when `vision` is given, (See (NAME (pol r az el))... (B (pol r az el)) (P (team T)(id N)(head (pol ..))..))
// A team name not yet known is left out with its key. Every number is cut towards zero: the clocks to 2
// decimals, position and quaternion to 3, gyroscope (deg/s), accelerometer (m/s^2), joint angles (deg) and
// speeds (deg/s) to 2, distances and angles (deg) of the readings to 2.
std::string perceptor_message(const GameState& game, const RobotSensors& sensors, const Sightings* vision);

// append a double as the shortest text that reads back to the same double
void append_double(std::string& out, double value);

// append value cut towards zero to `decimals` places, with exactly that many ("1.239" -> "1.23",
// "-1.239" -> "-1.23", "5" -> "5.00"); the cut is made in the shortest decimal text that reads back to the
// same double, so 0.29 stays "0.29"; a value cut to zero has no sign
void append_truncated(std::string& out, double value, int decimals);
// the same text, made the slow way: the shortest text first, then cut (append_truncated takes this way only
// where value * 10^decimals lies within a few units in the last place of a whole number)
void append_truncated_shortest(std::string& out, double value, int decimals);

}  // namespace sim

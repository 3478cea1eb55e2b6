// The text of one server message: game state, inertial sensors, torso pose, joints and what the camera sees.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/camera.hpp"
#include "sim/world.hpp"

namespace sim {

// the game state every player receives
struct GameState {
  double time = 0.0;          // [s] game clock
  std::string_view playmode;  // "BeforeKickOff", "PlayOn", "Goal_Left", "Goal_Right"
  std::string_view team_left; // name of the team playing on the left
};

// another robot as a camera can see it
struct OtherRobot {
  std::string_view team;
  int number;
  Eigen::Vector3d head;  // [m] head point, field frame
};

// one reading of what the camera sees
struct Sighting {
  bool is_ball = false;
  std::string_view team;  // players only
  int number = 0;         // players only
  Polar reading;
};

// the ball and the other robots' heads inside the field of view, ball first, robots in the given order
std::vector<Sighting> camera_sightings(const CameraPose& camera, const FieldOfView& view,
                                       const Eigen::Vector3d& ball, const std::vector<OtherRobot>& others);

// the whole message for one robot:
//   (GS (t <s>) (pm <mode>) (tl <team>))(GYR (n torso) (rt <deg/s> x3))(ACC (n torso) (a <m/s^2> x3))
//   (pos (n torso) (p <m> x3))(quat (n torso) (q w x y z))23 x (HJ (n <motor>) (ax <deg>) (vx <deg/s>))
//   (See (B (pol r az el)) (P (team T) (id N) (head (pol r az el))) ...)   -- See left out when empty
// Angles in degrees; every number but the time in its shortest exact text, so readings lose nothing.
std::string perceptor_message(const GameState& game, const RobotSensors& sensors,
                              const std::vector<Sighting>& sightings);

// append a double as the shortest text that reads back to the same double
void append_double(std::string& out, double value);

}  // namespace sim

// The physics scene as MJCF text: floor, goals with nets, ball and N robots of our own T1 model.
#pragma once

#include <filesystem>
#include <span>
#include <string>

namespace sim {

// Field frame: origin at the centre spot, x towards the goal of the team playing on the right, z up. The
// field's and goals' sizes are those of sim/field/field.hpp. Each goal has posts on the goal line and a
// crossbar (cylinders), and nets as thin boxes (top, back, sides) that stop the ball and robots. The floor
// is a plane without bounds; lines are not modelled.
inline constexpr double NET_HALF_THICKNESS = 0.01;  // [m]

inline constexpr double BALL_MASS = 0.41;  // [kg]

// height of the trunk origin above the floor after a beam and on connecting, all joint angles 0 [m]
inline constexpr double BEAM_HEIGHT = 0.6745;

// a robot's name in the scene: team index 0 (left) or 1 (right), player number from 1
struct RobotName {
  int team;
  int number;
  bool operator==(const RobotName&) const = default;
};

// "team 1 number 3", for messages
std::string robot_text(const RobotName& robot);
// shortest text that reads back to the same double ("0.003", "0.02"), for MJCF and messages
std::string number_text(double value);

// MJCF names of robot r's bodies, joints and actuators: this prefix, then the body name of T1_BODIES or
// the readable joint name ("t0n3_Left_Hip_Pitch"); the ball body is "ball", its joint "ball_free"
std::string robot_prefix(const RobotName& robot);

// the whole scene for these robots at this physics step [s]; each robot starts at its spawn pose. Per
// joint three actuators in this order: position (kp 1), velocity (kv 1), motor. Throws PhysicsFailure for a
// robot list that cannot be built (team not 0 or 1, number below 1, a robot twice).
std::string scene_mjcf(std::span<const RobotName> robots, double physics_step);

// write scene_mjcf to a file for inspection (e.g. in MuJoCo's viewer)
void write_scene_mjcf(const std::filesystem::path& path, std::span<const RobotName> robots, double physics_step);

// where a robot appears when it connects: beside the side line y = +(half width + border), the left
// team at x = -(2 number + 1), the right team at x = +(2 number + 1), turned -90 degrees about z (facing
// the field), all joint angles 0, trunk at BEAM_HEIGHT
struct SpawnPose {
  double x, y;     // [m]
  double heading;  // [rad]
};
SpawnPose spawn_pose(const RobotName& robot);

}  // namespace sim

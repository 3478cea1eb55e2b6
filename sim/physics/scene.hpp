// The physics scene as MJCF text: floor, goals, ball and N robots of our own T1 model.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "sim/field.hpp"

// Field frame and field sizes as sim/field.hpp defines them; the goals have posts, a crossbar, a back and
// two side walls that stop the ball: the goals the server's referee scores. The floor is a plane without
// bounds; lines are not modelled.
using sim::BALL_RADIUS;
using sim::FIELD_HALF_LENGTH;
using sim::FIELD_HALF_WIDTH;
using sim::GOAL_DEPTH;
using sim::GOAL_HALF_WIDTH;
using sim::GOAL_HEIGHT;
using sim::GOAL_POST_RADIUS;

inline constexpr double BALL_MASS = 0.45;     // [kg]
// rolling friction of the ball on the floor: torque = coefficient × normal force [m]
inline constexpr double BALL_ROLLING_FRICTION = 0.02;

// at most this many robots in one scene: each takes one bit of the 31 usable bits of the contact
// masks, after the static world (floor, goals) and the ball
inline constexpr int MAX_ROBOTS = 29;

// one robot of the scene: team index 0 (left) or 1 (right), player number from 1
struct RobotId {
  int team;
  int number;
  bool operator==(const RobotId&) const = default;
};

// "team 1 number 3", for messages
std::string robot_text(const RobotId& robot);
// shortest text that reads back to the same double ("0.003", "0.02"), for MJCF and messages
std::string number_text(double value);

// MJCF names of robot r's bodies and joints: this prefix, then the body name of T1_BODIES or the
// readable joint name ("t0n3_Left_Hip_Pitch"); the ball body is "ball", its joint "ball_free"
std::string robot_prefix(const RobotId& robot);

// the whole scene for these robots at this physics step [s]; robot k's trunk starts at its
// parking spot (parking_spot) with all joints at zero. Throws PhysicsError for a robot list that
// cannot be built (team not 0 or 1, number below 1, a robot twice, more than MAX_ROBOTS).
std::string scene_mjcf(std::span<const RobotId> robots, double physics_step);

// write scene_mjcf to a file for inspection (e.g. in MuJoCo's viewer)
void write_scene_mjcf(const std::filesystem::path& path, std::span<const RobotId> robots, double physics_step);

// where a robot waits until it is first placed: beside the touch line y = -FIELD_HALF_WIDTH,
// team 0 at x = -1.5 × number, team 1 at x = +1.5 × number, facing the field
struct ParkingSpot {
  double x, y;     // [m]
  double heading;  // [rad]
};
ParkingSpot parking_spot(const RobotId& robot);

// The physics scene as MJCF text: floor, goals, ball and N robots of our own T1 model.
#pragma once

#include <filesystem>
#include <span>
#include <string>

// Field frame: origin at the centre spot, x towards the goal of the team playing on the right, z up.
// The field is 60 m × 40 m; the goal lines lie at x = ±30. Each goal is 4 m wide between the inner
// faces of its posts, 1.8 m high below the crossbar and 0.6 m deep, with a back and two side walls that
// stop the ball: the goals the server's referee scores (sim/field.hpp). The floor is a plane without
// bounds; lines are not modelled.
inline constexpr double FIELD_HALF_LENGTH = 30.0;  // [m]
inline constexpr double FIELD_HALF_WIDTH = 20.0;   // [m]
inline constexpr double GOAL_HALF_WIDTH = 2.0;     // inner face of a post to the centre line y = 0 [m]
inline constexpr double GOAL_HEIGHT = 1.8;         // floor to the underside of the crossbar [m]
inline constexpr double GOAL_DEPTH = 0.6;          // goal line to the back wall [m]
inline constexpr double GOAL_POST_RADIUS = 0.05;   // posts and crossbar [m]

inline constexpr double BALL_RADIUS = 0.11;   // [m]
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

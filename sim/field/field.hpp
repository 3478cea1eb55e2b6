// Field of the stand-in server: dimensions, goals, sides, and the turn from a team's frame into the field frame.
#pragma once

#include <Eigen/Core>
#include <array>
#include <string_view>

namespace sim {

// The field of the 7-against-7 game. Field frame: origin at the centre spot, x along the field towards
// the right team's goal, y to the left of it, z up; L = FIELD_HALF_LENGTH, W = FIELD_HALF_WIDTH.
inline constexpr double FIELD_LENGTH = 55.0;                     // [m] goal lines at x = -L and x = +L
inline constexpr double FIELD_WIDTH = 36.0;                      // [m] side lines at y = -W and y = +W
inline constexpr double FIELD_HALF_LENGTH = FIELD_LENGTH / 2.0;  // L [m]
inline constexpr double FIELD_HALF_WIDTH = FIELD_WIDTH / 2.0;    // W [m]
inline constexpr double GOAL_LINE_X = FIELD_HALF_LENGTH;         // [m]
inline constexpr double FIELD_BORDER = 3.0;                      // [m] floor outside the lines, on every side

// goals: behind each goal line, centred on y = 0
inline constexpr double GOAL_WIDTH = 3.66;                   // [m] between the posts' axes
inline constexpr double GOAL_HALF_WIDTH = GOAL_WIDTH / 2.0;  // [m] posts at y = -1.83 and +1.83
inline constexpr double GOAL_HEIGHT = 1.83;                  // [m] floor to the crossbar's axis
inline constexpr double GOAL_DEPTH = 1.0;                    // [m] goal line to the back net
inline constexpr double GOAL_POST_RADIUS = 0.05;             // [m] posts and crossbar

// areas in front of each goal: depth from the goal line, and the |y| out to which their corners lie
// (the server places the corner markers at these |y|)
inline constexpr double GOALIE_AREA_DEPTH = 4.0;         // [m]
inline constexpr double GOALIE_AREA_HALF_WIDTH = 7.3;    // [m]
inline constexpr double PENALTY_AREA_DEPTH = 9.0;        // [m]
inline constexpr double PENALTY_AREA_HALF_WIDTH = 16.5;  // [m]
inline constexpr double PENALTY_MARK_DISTANCE = 7.32;    // [m] from the goal line, on y = 0
inline constexpr double CENTRE_CIRCLE_RADIUS = 5.5;      // [m]

inline constexpr double BALL_RADIUS = 0.11;  // [m]

// a fixed point of the field that the cameras report, under its name in the server's messages
struct FieldMarker {
  std::string_view name;
  double x, y, z;  // [m] field frame
};

// every field marker: corners, side-line centres, centre circle, penalty marks, goal-post tops, and the
// corners of the goalie and penalty areas with their ends on the goal line; l/r the goal line at -L/+L,
// u/l the side of +y/-y
inline constexpr std::array<FieldMarker, 30> FIELD_MARKERS = [] {
  constexpr double L = FIELD_HALF_LENGTH, W = FIELD_HALF_WIDTH, R = CENTRE_CIRCLE_RADIUS;
  constexpr double GA = GOALIE_AREA_HALF_WIDTH, PA = PENALTY_AREA_HALF_WIDTH;
  constexpr double POST = GOAL_HALF_WIDTH, BAR = GOAL_HEIGHT;
  constexpr double GL = L - GOALIE_AREA_DEPTH, PL = L - PENALTY_AREA_DEPTH, PM = L - PENALTY_MARK_DISTANCE;
  return std::array<FieldMarker, 30>{{
      {"l_luf", -L, W, 0},     {"l_llf", -L, -W, 0},     {"l_ruf", L, W, 0},       {"l_rlf", L, -W, 0},
      {"t_cuf", 0, W, 0},      {"t_clf", 0, -W, 0},      {"x_cuc", 0, R, 0},       {"x_clc", 0, -R, 0},
      {"p_lpm", -PM, 0, 0},    {"p_rpm", PM, 0, 0},      {"g_lup", -L, POST, BAR}, {"g_llp", -L, -POST, BAR},
      {"g_rup", L, POST, BAR}, {"g_rlp", L, -POST, BAR}, {"l_luga", -GL, GA, 0},   {"l_llga", -GL, -GA, 0},
      {"l_ruga", GL, GA, 0},   {"l_rlga", GL, -GA, 0},   {"t_luga", -L, GA, 0},    {"t_llga", -L, -GA, 0},
      {"t_ruga", L, GA, 0},    {"t_rlga", L, -GA, 0},    {"l_lupa", -PL, PA, 0},   {"l_llpa", -PL, -PA, 0},
      {"l_rupa", PL, PA, 0},   {"l_rlpa", PL, -PA, 0},   {"t_lupa", -L, PA, 0},    {"t_llpa", -L, -PA, 0},
      {"t_rupa", L, PA, 0},    {"t_rlpa", L, -PA, 0},
  }};
}();

// the team of the first init plays on the left (own goal at x = -30), the other one on the right
enum class Side { LEFT, RIGHT };

// a planar pose: position and heading (yaw about z, counter-clockwise from +x)
struct Pose2d {
  double x = 0.0;        // [m]
  double y = 0.0;        // [m]
  double heading = 0.0;  // [rad]
};

// a team's own frame has its own half at negative x: the field frame for the left team,
// the field frame turned by 180 degrees about z for the right team (x and y negated, heading + pi)
Pose2d field_pose_from_team(Side side, const Pose2d& team_pose);

// where a robot appears on connecting, field frame: beside the side line y = +W on the border, at
// x = -(2 number + 1) for the left team and +(2 number + 1) for the right one, facing the field (heading -90 deg)
Pose2d spawn_pose(Side side, int number);

// where a beam (x, y, theta [deg]) places a robot, field frame: x forced into the team's own half, y as
// given, the heading theta for the left team and theta + 180 degrees for the right one:
// left (-|x|, y, theta), right (+|x|, y, theta + 180)
Pose2d beam_pose(Side side, double x, double y, double theta_deg);

// which goal the ball is in, if any: the whole ball beyond a goal line, between the posts, below the crossbar
enum class GoalSide { NONE, LEFT_GOAL, RIGHT_GOAL };
GoalSide ball_in_goal(const Eigen::Vector3d& ball);

}  // namespace sim

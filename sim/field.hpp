// Field of the stand-in server: dimensions, goals, sides, and the turn from a team's frame into the field frame.
#pragma once

#include <Eigen/Core>

namespace sim {

// the field frame: origin at the centre spot, x along the field towards the right team's goal, z up
inline constexpr double FIELD_LENGTH = 55.0;  // [m] goal lines at x = -27.5 and x = +27.5
inline constexpr double FIELD_WIDTH = 36.0;   // [m] touch lines at y = -18 and y = +18
inline constexpr double FIELD_BORDER = 3.0;   // [m] floor beyond the touch and goal lines
inline constexpr double GOAL_LINE_X = FIELD_LENGTH / 2.0;  // [m]
inline constexpr double GOAL_HALF_WIDTH = 1.83;            // [m] posts at y = -1.83 and y = +1.83
inline constexpr double GOAL_HEIGHT = 1.83;                // [m] crossbar
inline constexpr double GOAL_DEPTH = 1.0;                  // [m] goal line to the back of the net
inline constexpr double BALL_RADIUS = 0.11;                // [m]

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

// where a robot stands before its first beam: beside the own half's touch line, by player number, team frame
Pose2d waiting_pose(int number);

// which goal the ball is in, if any: the whole ball beyond a goal line, between the posts, below the crossbar
enum class GoalSide { NONE, LEFT_GOAL, RIGHT_GOAL };
GoalSide ball_in_goal(const Eigen::Vector3d& ball);

}  // namespace sim

// Field of the stand-in server: dimensions, goals, sides, and the turn from a team's frame into the field frame.
#pragma once

#include <Eigen/Core>

namespace sim {

// The field of the 7-against-7 game. Field frame: origin at the centre spot, x along the field towards
// the right team's goal, y to the left of it, z up; L = FIELD_HALF_LENGTH, W = FIELD_HALF_WIDTH.
inline constexpr double FIELD_LENGTH = 55.0;                    // [m] goal lines at x = -L and x = +L
inline constexpr double FIELD_WIDTH = 36.0;                     // [m] side lines at y = -W and y = +W
inline constexpr double FIELD_HALF_LENGTH = FIELD_LENGTH / 2.0;  // L [m]
inline constexpr double FIELD_HALF_WIDTH = FIELD_WIDTH / 2.0;    // W [m]
inline constexpr double GOAL_LINE_X = FIELD_HALF_LENGTH;         // [m]
inline constexpr double FIELD_BORDER = 3.0;  // [m] floor outside the lines, on every side

// goals: behind each goal line, centred on y = 0
inline constexpr double GOAL_WIDTH = 3.66;                  // [m] between the posts' axes
inline constexpr double GOAL_HALF_WIDTH = GOAL_WIDTH / 2.0;  // [m] posts at y = -1.83 and +1.83
inline constexpr double GOAL_HEIGHT = 1.83;                 // [m] floor to the crossbar's axis
inline constexpr double GOAL_DEPTH = 1.0;                   // [m] goal line to the back net
inline constexpr double GOAL_POST_RADIUS = 0.05;            // [m] posts and crossbar

// areas in front of each goal: depth from the goal line, and the |y| out to which their corners lie
// (the server places the corner markers at these |y|)
inline constexpr double GOALIE_AREA_DEPTH = 4.0;         // [m]
inline constexpr double GOALIE_AREA_HALF_WIDTH = 7.3;    // [m]
inline constexpr double PENALTY_AREA_DEPTH = 9.0;        // [m]
inline constexpr double PENALTY_AREA_HALF_WIDTH = 16.5;  // [m]
inline constexpr double PENALTY_MARK_DISTANCE = 7.32;    // [m] from the goal line, on y = 0
inline constexpr double CENTRE_CIRCLE_RADIUS = 5.5;      // [m]

inline constexpr double BALL_RADIUS = 0.11;  // [m]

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

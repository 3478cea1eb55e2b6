// The dribble of the attacking rules: the carrier walks round behind the ball onto the line from the ball to a
// target and then walks through the ball along that line, so that its feet push the ball on ahead of it.
// "Along" and "across" are along the way from the ball to the target and to its left.
#pragma once

#include <Eigen/Core>

// the carrier comes in this far behind the ball on the line [m]: the walking feet push the ball when nearer than
// about 0.35 m to the torso
inline constexpr double DRIBBLE_BEHIND = 0.6;
// the carry starts when the robot is at most DRIBBLE_ENTER_ACROSS off the line, between DRIBBLE_ENTER_NEAR and
// DRIBBLE_ENTER_FAR behind the ball and facing the target within DRIBBLE_ENTER_HEADING
inline constexpr double DRIBBLE_ENTER_ACROSS = 0.12;   // [m]
inline constexpr double DRIBBLE_ENTER_NEAR = 0.3;      // [m]
inline constexpr double DRIBBLE_ENTER_FAR = 0.9;       // [m]
inline constexpr double DRIBBLE_ENTER_HEADING = 0.35;  // [rad], 20 deg
// the carry goes on while the robot stays within these: off the line, behind the ball, facing the target; outside,
// it comes in again
inline constexpr double DRIBBLE_KEEP_ACROSS = 0.3;   // [m]
inline constexpr double DRIBBLE_KEEP_NEAR = 0.22;    // [m]
inline constexpr double DRIBBLE_KEEP_FAR = 1.3;      // [m]
inline constexpr double DRIBBLE_KEEP_HEADING = 0.7;  // [rad], 40 deg
// while carrying, the walk is asked to go to a point this far beyond the ball on the line [m] (the most that
// walk_to_point asks for, 0.5 m/s)
inline constexpr double DRIBBLE_THROUGH = 0.5;
// a robot farther ahead of the ball than this (along the line, negative behind it) [m] walks first to a point
// DRIBBLE_ROUND_BEHIND behind the ball and DRIBBLE_ROUND_SIDE to its own side of the line, so that it does not
// walk the ball back
inline constexpr double DRIBBLE_ROUND_AHEAD = -0.25;
inline constexpr double DRIBBLE_ROUND_BEHIND = 0.9;  // [m]
inline constexpr double DRIBBLE_ROUND_SIDE = 0.6;    // [m]

struct Dribble {
  Eigen::Vector3d command = Eigen::Vector3d::Zero();  // motion command (forward m/s, sideways m/s, turn rad/s)
  bool carrying = false;                              // walking the ball on (else coming in behind it)
};

// the dribble's step for a robot at position [m] with heading yaw [rad] (team frame), the ball at ball [m] to be
// walked towards target [m]; carrying is the last step's (so that the carry holds within the wider limits)
Dribble dribble(const Eigen::Vector2d& position, double yaw, const Eigen::Vector2d& ball, const Eigen::Vector2d& target,
                bool carrying);

// The walk-to-a-point rule of the decision rules, shared by the player and the training environments.
#pragma once

#include <Eigen/Core>

// the motion command (forward [m/s], sideways [m/s], turn [rad/s]) that walks a robot at position [m] with
// heading yaw [rad] to target [m], facing facing [rad] there: beyond 0.5 m at 0.5 m/s along the offset, within
// it the offset itself; beyond 1 m facing the way of travel; turning at twice the wrapped heading error, at most
// 0.5 rad/s either way
Eigen::Vector3d walk_to_point(const Eigen::Vector2d& position, double yaw, const Eigen::Vector2d& target,
                              double facing);

// the point to walk to on the way from position to target [m] so that the robot does not walk through the ball at
// ball [m]: target itself when the straight way passes at least DETOUR_CLEARANCE from the ball (or ends nearer
// than that to it), else a point DETOUR_SIDE to the side of the ball, on the robot's side of the way
inline constexpr double DETOUR_CLEARANCE = 0.7;  // [m]
inline constexpr double DETOUR_SIDE = 1.0;       // [m]
Eigen::Vector2d detour_round_ball(const Eigen::Vector2d& position, const Eigen::Vector2d& target,
                                  const Eigen::Vector2d& ball);

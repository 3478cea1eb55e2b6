// The walk-to-a-point rule of the decision rules, shared by the player and the training environments.
#pragma once

#include <Eigen/Core>

// the motion command (forward [m/s], sideways [m/s], turn [rad/s]) that walks a robot at position [m] with
// heading yaw [rad] to target [m], facing facing [rad] there: beyond 0.5 m at 0.5 m/s along the offset, within
// it the offset itself; beyond 1 m facing the way of travel; turning at twice the wrapped heading error, at most
// 0.5 rad/s either way
Eigen::Vector3d walk_to_point(const Eigen::Vector2d& position, double yaw, const Eigen::Vector2d& target,
                              double facing);

#include "decision_maker/motion_targets.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "represetations/spatial.hpp"

Eigen::Vector3d walk_to_point(const Eigen::Vector2d& position, double yaw, const Eigen::Vector2d& target,
                              double facing) {
  const Eigen::Vector2d d = target - position;
  const double length = d.norm();
  const Eigen::Vector2d v = length > 0.5 ? Eigen::Vector2d((0.5 * d) / (length + 1e-05)) : d;
  const Eigen::Vector2d v_heading = to_heading_frame(v, yaw);
  const double theta = length > 1.0 ? std::atan2(d.y(), d.x()) : facing;
  const double turn = std::clamp(2.0 * wrap_to(theta - yaw, -std::numbers::pi, std::numbers::pi), -0.5, 0.5);
  return {v_heading.x(), v_heading.y(), turn};
}

Eigen::Vector2d detour_round_ball(const Eigen::Vector2d& position, const Eigen::Vector2d& target,
                                  const Eigen::Vector2d& ball) {
  const Eigen::Vector2d way = target - position;
  const double length = way.norm();
  if (length < 1e-9 || (target - ball).norm() < DETOUR_CLEARANCE) return target;
  const Eigen::Vector2d along = way / length;
  const double at = (ball - position).dot(along);
  if (at <= 0.0 || at >= length) return target;
  const Eigen::Vector2d left(-along.y(), along.x());
  const double beside = (ball - position).dot(left);  // the ball this far to the left of the way
  if (std::fabs(beside) >= DETOUR_CLEARANCE) return target;
  // pass on the side of the way away from the ball
  return ball - (beside >= 0.0 ? 1.0 : -1.0) * DETOUR_SIDE * left;
}

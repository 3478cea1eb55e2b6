#include "decision_maker/dribble.hpp"

#include <cmath>
#include <numbers>

#include "decision_maker/motion_targets.hpp"
#include "represetations/spatial.hpp"

Dribble dribble(const Eigen::Vector2d& position, double yaw, const Eigen::Vector2d& ball, const Eigen::Vector2d& target,
                bool carrying) {
  const Eigen::Vector2d way = target - ball;
  const Eigen::Vector2d forward = way / (way.norm() + 1e-08);
  const Eigen::Vector2d left(-forward.y(), forward.x());
  const double facing = std::atan2(forward.y(), forward.x());
  const Eigen::Vector2d from_ball = position - ball;
  const double along = from_ball.dot(forward);
  const double across = from_ball.dot(left);
  const double heading_error = std::fabs(wrap_to(facing - yaw, -std::numbers::pi, std::numbers::pi));
  Dribble out;
  if (carrying)
    out.carrying = std::fabs(across) < DRIBBLE_KEEP_ACROSS && along < -DRIBBLE_KEEP_NEAR && along > -DRIBBLE_KEEP_FAR &&
                   heading_error < DRIBBLE_KEEP_HEADING;
  else
    out.carrying = std::fabs(across) < DRIBBLE_ENTER_ACROSS && along < -DRIBBLE_ENTER_NEAR &&
                   along > -DRIBBLE_ENTER_FAR && heading_error < DRIBBLE_ENTER_HEADING;
  if (out.carrying) {
    out.command = walk_to_point(position, yaw, ball + DRIBBLE_THROUGH * forward, facing);
  } else if (along > DRIBBLE_ROUND_AHEAD) {
    const double side = across >= 0.0 ? 1.0 : -1.0;
    out.command =
        walk_to_point(position, yaw, ball - DRIBBLE_ROUND_BEHIND * forward + side * DRIBBLE_ROUND_SIDE * left, facing);
  } else {
    out.command = walk_to_point(position, yaw, ball - DRIBBLE_BEHIND * forward, facing);
  }
  return out;
}

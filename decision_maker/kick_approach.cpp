#include "decision_maker/kick_approach.hpp"

#include <cmath>
#include <numbers>

#include "decision_maker/motion_targets.hpp"
#include "represetations/spatial.hpp"

KickApproach approach_kick(const Eigen::Vector2d& position, double yaw, const Eigen::Vector2d& ball, double aim,
                           bool left_foot) {
  const double facing = aim - KICK_DIRECTION;
  const Eigen::Vector2d forward(std::cos(facing), std::sin(facing));
  const Eigen::Vector2d left(-forward.y(), forward.x());
  const Eigen::Vector2d from_ball = position - ball;
  const double across = from_ball.dot(left);
  KickApproach out;
  // a robot right of the aim line has the ball on its left: the left foot
  out.left_foot = left_foot ? across < KICK_BALL_SIDE : across < -KICK_BALL_SIDE;
  const double side = out.left_foot ? 1.0 : -1.0;
  if (from_ball.dot(forward) > KICK_ROUND_AHEAD) {
    const Eigen::Vector2d round = ball - KICK_ROUND_BEHIND * forward - side * KICK_ROUND_SIDE * left;
    out.command = walk_to_point(position, yaw, round, facing);
    return out;
  }
  // the place the approach walks to: the ball ahead of it and beside it on the kicking foot's side
  const Eigen::Vector2d place = ball - KICK_APPROACH_AHEAD * forward - side * KICK_BALL_SIDE * left;
  out.command = walk_to_point(position, yaw, place, facing);
  const double offset = (place - position).norm();
  const double speed = out.command.head<2>().norm();
  if (offset < KICK_NEAR && speed > 1e-9 && speed < KICK_LEAST_SPEED) out.command.head<2>() *= KICK_LEAST_SPEED / speed;
  // the ball in the heading frame of the robot
  const Eigen::Vector3d seen = Rz(-yaw) * Eigen::Vector3d(ball.x() - position.x(), ball.y() - position.y(), 0.0);
  out.in_pose = std::fabs(seen.x() - KICK_BALL_AHEAD) < KICK_AHEAD_TOLERANCE &&
                std::fabs(seen.y() - side * KICK_BALL_SIDE) < KICK_SIDE_TOLERANCE &&
                std::fabs(wrap_to(facing - yaw, -std::numbers::pi, std::numbers::pi)) < KICK_HEADING_TOLERANCE;
  return out;
}

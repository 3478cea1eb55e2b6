#include "decision_maker/kick_approach.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "represetations/spatial.hpp"
#include "skills/kick/kick.hpp"

namespace {
// the approach's walk to target [m], facing facing [rad] there (the constants of kick_approach.hpp)
Eigen::Vector3d approach_walk(const Eigen::Vector2d& position, double yaw, const Eigen::Vector2d& target, double facing,
                              double remaining) {
  const Eigen::Vector2d d = target - position;
  const double length = d.norm();
  const double travel = std::atan2(d.y(), d.x());
  // facing the way of travel pays only when the way is long for the turns there and back; a robot already facing
  // it has only the turn back left, so that it keeps facing it until the turn back is due
  const double turns = std::fabs(wrap_to(travel - yaw, -std::numbers::pi, std::numbers::pi)) +
                       std::fabs(wrap_to(facing - travel, -std::numbers::pi, std::numbers::pi));
  const double theta = remaining > KICK_FACE_TRAVEL + KICK_TURN_WAY * turns ? travel : facing;
  const double error = wrap_to(theta - yaw, -std::numbers::pi, std::numbers::pi);
  const double turn = std::clamp(KICK_TURN_GAIN * error, -KICK_MAX_TURN, KICK_MAX_TURN);
  if (length < 1e-9) return {0.0, 0.0, turn};
  // the offset in the heading frame times the gains, scaled down to the walk's limits
  const Eigen::Vector2d local = to_heading_frame(d, yaw);
  Eigen::Vector2d v(local.x() * (local.x() > 0.0 ? KICK_FORWARD_GAIN : KICK_SPEED_GAIN), local.y() * KICK_SPEED_GAIN);
  double scale = std::min(1.0, KICK_MAX_SPEED / v.norm());
  if (v.x() < -KICK_MAX_BACK) scale = std::min(scale, -KICK_MAX_BACK / v.x());
  if (std::fabs(v.y()) > KICK_MAX_SIDE) scale = std::min(scale, KICK_MAX_SIDE / std::fabs(v.y()));
  v *= scale;
  if (length < KICK_NEAR && v.norm() < KICK_LEAST_SPEED) v *= KICK_LEAST_SPEED / v.norm();
  if (std::fabs(error) > KICK_TURN_FIRST) v /= 3.0;
  return {v.x(), v.y(), turn};
}
}  // namespace

KickApproach approach_kick(const Eigen::Vector2d& position, double yaw, const Eigen::Vector2d& ball, double aim,
                           bool left_foot, bool held, const Eigen::Vector2d& walking) {
  const Eigen::Vector2d from_ball = position - ball;
  // the left of the pose of the last call's foot, then of the chosen one's
  const auto left_of = [&](bool left) {
    const double facing = aim - Kick::direction(left);
    return Eigen::Vector2d(-std::sin(facing), std::cos(facing));
  };
  const double across = from_ball.dot(left_of(left_foot));
  KickApproach out;
  // a robot right of the aim line has the ball on its left: the left foot
  out.left_foot = left_foot ? across < KICK_FOOT_KEPT : across < -KICK_FOOT_KEPT;
  const double facing = aim - Kick::direction(out.left_foot);
  const Eigen::Vector2d forward(std::cos(facing), std::sin(facing));
  const Eigen::Vector2d left(-forward.y(), forward.x());
  const double side = out.left_foot ? 1.0 : -1.0;
  // the place the approach walks to: the ball ahead of it and beside it on the kicking foot's side
  const Eigen::Vector2d place = ball - KICK_APPROACH_AHEAD * forward - side * KICK_BALL_SIDE * left;
  if (from_ball.dot(forward) > KICK_ROUND_AHEAD) {
    const Eigen::Vector2d round = ball - KICK_ROUND_BEHIND * forward - side * KICK_ROUND_SIDE * left;
    out.command = approach_walk(position, yaw, round, facing, (round - position).norm() + (place - round).norm());
    return out;
  }
  out.command = approach_walk(position, yaw, place, facing, (place - position).norm());
  // the ball in the heading frame of the robot where the walk's standing step will have carried it on to
  const Eigen::Vector2d stop = held ? position : position + KICK_CREEP * to_heading_frame(walking, -yaw);
  const Eigen::Vector3d seen = Rz(-yaw) * Eigen::Vector3d(ball.x() - stop.x(), ball.y() - stop.y(), 0.0);
  const double wider = held ? KICK_HOLD_WIDER : 1.0;
  const double ahead = seen.x() - KICK_BALL_AHEAD;
  out.in_pose = ahead > -wider * KICK_AHEAD_TOLERANCE && ahead < wider * KICK_AHEAD_TOLERANCE + KICK_ENTER_FARTHER &&
                std::fabs(seen.y() - side * KICK_BALL_SIDE) < wider * KICK_SIDE_TOLERANCE &&
                std::fabs(wrap_to(facing - yaw, -std::numbers::pi, std::numbers::pi)) < wider * KICK_HEADING_TOLERANCE;
  return out;
}

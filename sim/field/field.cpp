#include "sim/field/field.hpp"

#include <cmath>
#include <numbers>

#include "utils/units.hpp"

namespace sim {

Pose2d field_pose_from_team(Side side, const Pose2d& team_pose) {
  if (side == Side::LEFT) return team_pose;
  // Rz(pi) * (x, y) = (-x, -y); heading turned by pi and wrapped into [-pi, pi]
  const double heading = std::remainder(team_pose.heading + std::numbers::pi, 2.0 * std::numbers::pi);
  return {-team_pose.x, -team_pose.y, heading};
}

Pose2d spawn_pose(Side side, int number) {
  const double x = 2.0 * number + 1.0;
  return {side == Side::LEFT ? -x : x, FIELD_HALF_WIDTH + FIELD_BORDER, -std::numbers::pi / 2.0};
}

Pose2d beam_pose(Side side, double x, double y, double theta_deg) {
  const double heading = deg_to_rad(side == Side::LEFT ? theta_deg : theta_deg + 180.0);
  // the heading wrapped into [-pi, pi]
  return {side == Side::LEFT ? -std::abs(x) : std::abs(x), y, std::remainder(heading, 2.0 * std::numbers::pi)};
}

GoalSide ball_in_goal(const Eigen::Vector3d& ball) {
  const bool in_mouth = std::abs(ball.y()) < GOAL_HALF_WIDTH && ball.z() < GOAL_HEIGHT;
  if (!in_mouth) return GoalSide::NONE;
  if (ball.x() > GOAL_LINE_X + BALL_RADIUS) return GoalSide::RIGHT_GOAL;
  if (ball.x() < -GOAL_LINE_X - BALL_RADIUS) return GoalSide::LEFT_GOAL;
  return GoalSide::NONE;
}

}  // namespace sim

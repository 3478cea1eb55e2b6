#include "sim/field.hpp"

#include <cmath>
#include <numbers>

namespace sim {

Pose2d field_pose_from_team(Side side, const Pose2d& team_pose) {
  if (side == Side::LEFT) return team_pose;
  // Rz(pi) * (x, y) = (-x, -y); heading turned by pi and wrapped into [-pi, pi]
  const double heading = std::remainder(team_pose.heading + std::numbers::pi, 2.0 * std::numbers::pi);
  return {-team_pose.x, -team_pose.y, heading};
}

Pose2d waiting_pose(int number) { return {-2.0 * number, -(FIELD_WIDTH / 2.0) + 1.0, 0.0}; }

GoalSide ball_in_goal(const Eigen::Vector3d& ball) {
  const bool in_mouth = std::abs(ball.y()) < GOAL_HALF_WIDTH && ball.z() < GOAL_HEIGHT;
  if (!in_mouth) return GoalSide::NONE;
  // The ball's centre must be beyond 27.5 + 0.11 = 27.61 m, so a ball still touching the line's
  // plane does not count.
  if (ball.x() > GOAL_LINE_X + BALL_RADIUS) return GoalSide::RIGHT_GOAL;
  if (ball.x() < -GOAL_LINE_X - BALL_RADIUS) return GoalSide::LEFT_GOAL;
  return GoalSide::NONE;
}

}  // namespace sim

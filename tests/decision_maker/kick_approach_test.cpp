// Tests the approach to the kick pose: when the pose is close enough to kick, which foot it brings to the ball
// (keeping the last one near the aim line), going round a ball that lies between the robot and the aim, and the
// least speed near the pose.
#include "decision_maker/kick_approach.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct PoseCase {
  const char* name;
  double ahead, side;  // [m] the ball in the robot's heading frame
  double heading;      // [rad] of the robot, the pose facing POSE (the aim being 0.3 rad)
  bool left_before;    // the foot of the call before
  bool in_pose;
  bool left_foot;
};

void PrintTo(const PoseCase& row, std::ostream* out) { *out << row.name; }

class KickPose : public testing::TestWithParam<PoseCase> {};

constexpr double AIM = 0.3;
constexpr double POSE = AIM - KICK_DIRECTION;

TEST_P(KickPose, KicksOnlyWithTheBallAtTheFootAndTheHeadingOnTheAim) {
  const PoseCase& row = GetParam();
  const Eigen::Vector2d position(-4.0, 2.0);
  const double c = std::cos(row.heading), s = std::sin(row.heading);
  const Eigen::Vector2d ball = position + Eigen::Vector2d(c * row.ahead - s * row.side, s * row.ahead + c * row.side);
  const KickApproach approach = approach_kick(position, row.heading, ball, AIM, row.left_before);
  // the ball's side and distance ahead are in the pose's heading frame, which the rows' headings are near
  EXPECT_EQ(approach.in_pose, row.in_pose);
  EXPECT_EQ(approach.left_foot, row.left_foot);
}

INSTANTIATE_TEST_SUITE_P(
    KickApproach, KickPose,
    testing::Values(
        PoseCase{"right_foot_in_pose", KICK_BALL_AHEAD, -KICK_BALL_SIDE, POSE, false, true, false},
        PoseCase{"left_foot_in_pose", KICK_BALL_AHEAD, KICK_BALL_SIDE, POSE, true, true, true},
        PoseCase{"right_foot_at_the_near_end", KICK_BALL_AHEAD - 0.045, -KICK_BALL_SIDE, POSE, false, true, false},
        PoseCase{"ball_too_near", KICK_BALL_AHEAD - 0.055, -KICK_BALL_SIDE, POSE, false, false, false},
        PoseCase{"ball_too_far", KICK_BALL_AHEAD + 0.055, -KICK_BALL_SIDE, POSE, false, false, false},
        PoseCase{"ball_off_the_foot", KICK_BALL_AHEAD, -KICK_BALL_SIDE + 0.045, POSE, false, false, false},
        PoseCase{"heading_4_deg_off", KICK_BALL_AHEAD, -KICK_BALL_SIDE, POSE + 0.07, false, true, false},
        PoseCase{"heading_6_deg_off", KICK_BALL_AHEAD, -KICK_BALL_SIDE, POSE - 0.1, false, false, false},
        // near the aim line the foot stays the last one; beyond the foot's offset on the other side it changes
        PoseCase{"on_the_line_keeps_left", KICK_BALL_AHEAD, 0.0, POSE, true, false, true},
        PoseCase{"on_the_line_keeps_right", KICK_BALL_AHEAD, 0.0, POSE, false, false, false},
        PoseCase{"beyond_the_foot_left_of_the_line_takes_right", KICK_BALL_AHEAD, -0.15, POSE, true, false, false},
        PoseCase{"beyond_the_foot_right_of_the_line_takes_left", KICK_BALL_AHEAD, 0.15, POSE, false, false, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KickApproach, ARobotInFrontOfTheBallWalksRoundItInsteadOfThroughIt) {
  // facing the pose's heading 0.5 m beyond the ball: the way to the pose goes through the ball
  const KickApproach approach = approach_kick({0.5, 0.0}, 0.0, {0.0, 0.0}, KICK_DIRECTION, false);
  EXPECT_FALSE(approach.in_pose);
  // the point it goes round by lies behind it, on the side of the kicking foot's pose
  EXPECT_LT(approach.command.x(), 0.0);
}

TEST(KickApproach, NearThePoseTheWalkIsAskedForAtLeastTheLeastSpeed) {
  // 5 cm behind the approach's place, facing the aim: walk_to_point would ask for 0.05 m/s
  const Eigen::Vector2d ball(0.0, 0.0);
  const KickApproach approach = approach_kick({-KICK_APPROACH_AHEAD - 0.05, KICK_BALL_SIDE}, 0.0, ball, 0.0, false);
  EXPECT_NEAR(approach.command.head<2>().norm(), KICK_LEAST_SPEED, 1e-12);
  EXPECT_GT(approach.command.x(), 0.0);
}

}  // namespace

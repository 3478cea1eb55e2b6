// Tests the approach to the kick pose: when the pose is close enough to kick, which foot it brings to the ball
// (keeping the last one near the aim line), going round a ball that lies between the robot and the aim, the walk's
// limits and its least speed near the pose, and when it faces the way of travel.
#include "decision_maker/kick_approach.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "skills/kick/kick.hpp"

namespace {

struct PoseCase {
  const char* name;
  double ahead, side;  // [m] the ball in the robot's heading frame
  double heading;      // [rad] of the robot, the right foot's pose facing POSE, the left one's POSE_LEFT (aim 0.3 rad)
  bool left_before;    // the foot of the call before
  bool in_pose;
  bool left_foot;
};

void PrintTo(const PoseCase& row, std::ostream* out) { *out << row.name; }

class KickPose : public testing::TestWithParam<PoseCase> {};

constexpr double AIM = 0.3;
constexpr double POSE = AIM - Kick::direction(false);
constexpr double POSE_LEFT = AIM - Kick::direction(true);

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
        PoseCase{"left_foot_in_pose", KICK_BALL_AHEAD, KICK_BALL_SIDE, POSE_LEFT, true, true, true},
        PoseCase{"right_foot_at_the_near_end", KICK_BALL_AHEAD - 0.045, -KICK_BALL_SIDE, POSE, false, true, false},
        PoseCase{"ball_too_near", KICK_BALL_AHEAD - 0.055, -KICK_BALL_SIDE, POSE, false, false, false},
        // the standing step after walking creeps on: a ball a little beyond the far end is still taken
        PoseCase{"ball_beyond_the_far_end_by_the_creep", KICK_BALL_AHEAD + 0.07, -KICK_BALL_SIDE, POSE, false, true,
                 false},
        PoseCase{"ball_too_far", KICK_BALL_AHEAD + 0.085, -KICK_BALL_SIDE, POSE, false, false, false},
        PoseCase{"ball_off_the_foot", KICK_BALL_AHEAD, -KICK_BALL_SIDE + 0.045, POSE, false, false, false},
        PoseCase{"heading_4_deg_off", KICK_BALL_AHEAD, -KICK_BALL_SIDE, POSE + 0.07, false, true, false},
        PoseCase{"heading_6_deg_off", KICK_BALL_AHEAD, -KICK_BALL_SIDE, POSE - 0.1, false, false, false},
        // near the aim line the foot stays the last one; beyond the foot's offset on the other side it changes
        PoseCase{"on_the_line_keeps_left", KICK_BALL_AHEAD, 0.0, POSE, true, false, true},
        PoseCase{"on_the_line_keeps_right", KICK_BALL_AHEAD, 0.0, POSE, false, false, false},
        PoseCase{"beyond_the_foot_left_of_the_line_takes_right", KICK_BALL_AHEAD, -0.15, POSE, true, false, false},
        // a ball in front of the other foot gets that foot, whichever the last was
        PoseCase{"in_front_of_the_left_foot_takes_left", KICK_BALL_AHEAD, KICK_BALL_SIDE - 0.03, POSE, false, true,
                 true},
        PoseCase{"in_front_of_the_right_foot_takes_right", KICK_BALL_AHEAD, -KICK_BALL_SIDE + 0.03, POSE, true, true,
                 false},
        PoseCase{"beyond_the_foot_right_of_the_line_takes_left", KICK_BALL_AHEAD, 0.15, POSE, false, false, true}),
    [](const auto& row) { return std::string(row.param.name); });

// each foot's pose faces the aim less the angle that foot's routine sends the ball to the left: a robot standing
// in it exactly is asked for no turn
class KickPoseHeading : public testing::TestWithParam<bool> {};

TEST_P(KickPoseHeading, IsTheAimLessTheKickingFootsDirection) {
  const bool left = GetParam();
  const double heading = AIM - Kick::direction(left);
  const double c = std::cos(heading), s = std::sin(heading);
  const double side = left ? KICK_BALL_SIDE : -KICK_BALL_SIDE;
  const Eigen::Vector2d position(-4.0, 2.0);
  const Eigen::Vector2d ball =
      position + Eigen::Vector2d(c * KICK_BALL_AHEAD - s * side, s * KICK_BALL_AHEAD + c * side);
  const KickApproach approach = approach_kick(position, heading, ball, AIM, left, true);
  EXPECT_TRUE(approach.in_pose);
  EXPECT_EQ(approach.left_foot, left);
  EXPECT_NEAR(approach.command.z(), 0.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(KickApproach, KickPoseHeading, testing::Bool(),
                         [](const auto& row) { return std::string(row.param ? "left_foot" : "right_foot"); });

TEST(KickApproach, ARobotInFrontOfTheBallWalksRoundItInsteadOfThroughIt) {
  // facing the pose's heading 0.5 m beyond the ball: the way to the pose goes through the ball
  const KickApproach approach = approach_kick({0.5, 0.0}, 0.0, {0.0, 0.0}, Kick::direction(false), false);
  EXPECT_FALSE(approach.in_pose);
  // the point it goes round by lies behind it, on the side of the kicking foot's pose
  EXPECT_LT(approach.command.x(), 0.0);
}

TEST(KickApproach, ARobotInThePoseStaysThereWithinTheWiderTolerances) {
  // the ball 7 cm nearer than its place: out of the pose for a robot walking in, still in it for one held there
  const Eigen::Vector2d ball(KICK_BALL_AHEAD - 0.07, -KICK_BALL_SIDE);
  EXPECT_FALSE(approach_kick({0.0, 0.0}, 0.0, ball, Kick::direction(false), false, false).in_pose);
  EXPECT_TRUE(approach_kick({0.0, 0.0}, 0.0, ball, Kick::direction(false), false, true).in_pose);
  // 9 cm nearer: out of it for both
  EXPECT_FALSE(
      approach_kick({0.0, 0.0}, 0.0, {KICK_BALL_AHEAD - 0.09, -KICK_BALL_SIDE}, Kick::direction(false), false, true)
          .in_pose);
}

TEST(KickApproach, ARobotWalkingIntoThePoseIsInItWhereItsWalkWillCarryIt) {
  // the ball 10 cm to the right of its place: out of the pose standing; walking to the right at 0.3 m/s, in it
  // (0.35 s of it on); held there, the robot stands, and the same is out of the pose
  const Eigen::Vector2d ball(KICK_BALL_AHEAD, -KICK_BALL_SIDE - 0.1);
  const double aim = Kick::direction(false);
  const Eigen::Vector2d right(0.0, -0.3);
  EXPECT_FALSE(approach_kick({0.0, 0.0}, 0.0, ball, aim, false, false).in_pose);
  EXPECT_TRUE(approach_kick({0.0, 0.0}, 0.0, ball, aim, false, false, right).in_pose);
  EXPECT_FALSE(approach_kick({0.0, 0.0}, 0.0, ball, aim, false, false, -right).in_pose);
  EXPECT_FALSE(approach_kick({0.0, 0.0}, 0.0, ball, aim, false, true, right).in_pose);
}

TEST(KickApproach, FarFromThePoseTheWalkKeepsToItsLimits) {
  // 3 m behind and to the right of the place, facing it: no faster than the most; backwards and sideways slower
  const KickApproach ahead = approach_kick({-3.0, 0.0}, 0.0, {0.0, 0.0}, Kick::direction(false), false);
  EXPECT_NEAR(ahead.command.head<2>().norm(), KICK_MAX_SPEED, 1e-9);
  // facing away from the place (heading pi) within a metre of it: it walks backwards at most KICK_MAX_BACK, and
  // with the heading off by more than KICK_TURN_FIRST mostly turns
  const KickApproach back = approach_kick({-1.2, KICK_BALL_SIDE}, 3.0, {0.0, 0.0}, Kick::direction(false), false);
  EXPECT_LE(back.command.head<2>().norm(), KICK_MAX_SPEED / 3.0 + 1e-9);
  EXPECT_NEAR(std::fabs(back.command.z()), KICK_MAX_TURN, 1e-9);
}

TEST(KickApproach, NearThePoseTheWalkIsAskedForAtLeastTheLeastSpeed) {
  // 5 cm behind the approach's place, facing the pose's heading (+x): the gain alone would ask for 0.06 m/s
  const Eigen::Vector2d ball(0.0, 0.0);
  const KickApproach approach =
      approach_kick({-KICK_APPROACH_AHEAD - 0.05, KICK_BALL_SIDE}, 0.0, ball, Kick::direction(false), false);
  EXPECT_NEAR(approach.command.head<2>().norm(), KICK_LEAST_SPEED, 1e-12);
  EXPECT_GT(approach.command.x(), 0.0);
}

// Facing the way of travel or the pose's heading: the ball at the origin, the left foot's pose facing +x and its place
// KICK_APPROACH_AHEAD behind the ball; the robot straight to the right of the place, facing the way (+y) or the pose.
struct HeadingCase {
  const char* name;
  double to_the_right;  // [m] of the place
  double yaw;           // [rad]
  bool forward;         // walks forward (facing the way), else sideways (facing the pose)
};

void PrintTo(const HeadingCase& row, std::ostream* out) { *out << row.name; }

class ApproachHeading : public testing::TestWithParam<HeadingCase> {};

TEST_P(ApproachHeading, FacesTheWayOnlyWhenItIsLongForTheTurns) {
  const HeadingCase& row = GetParam();
  const KickApproach approach = approach_kick({-KICK_APPROACH_AHEAD, -KICK_BALL_SIDE - row.to_the_right}, row.yaw,
                                              {0.0, 0.0}, Kick::direction(true), true);
  // it keeps its heading, and walks along it or sideways
  EXPECT_NEAR(approach.command.z(), 0.0, 1e-9);
  EXPECT_EQ(std::fabs(approach.command.x()) > std::fabs(approach.command.y()), row.forward)
      << approach.command.transpose();
}

INSTANTIATE_TEST_SUITE_P(
    KickApproach, ApproachHeading,
    testing::Values(
        // 4 m: worth the turns there and back
        HeadingCase{"long_way_facing_it", 4.0, std::numbers::pi / 2, true},
        // 1.3 m: sideways, facing the pose
        HeadingCase{"short_way_facing_the_pose", 1.3, 0.0, false},
        // 1.8 m: a robot facing the way keeps facing it (the turn back only is left), one facing the pose keeps that
        HeadingCase{"middle_way_facing_it", 1.8, std::numbers::pi / 2, true},
        HeadingCase{"middle_way_facing_the_pose", 1.8, 0.0, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KickApproach, NearThePoseTheWalkComesInForwardsSlowerThanSideways) {
  // 20 cm behind the place or 20 cm to its right, facing the pose: walking fast, the feet reach out to the ball
  const KickApproach behind =
      approach_kick({-KICK_APPROACH_AHEAD - 0.2, -KICK_BALL_SIDE}, 0.0, {0.0, 0.0}, Kick::direction(true), true);
  const KickApproach beside =
      approach_kick({-KICK_APPROACH_AHEAD, -KICK_BALL_SIDE - 0.2}, 0.0, {0.0, 0.0}, Kick::direction(true), true);
  EXPECT_NEAR(behind.command.x(), KICK_FORWARD_GAIN * 0.2, 1e-9);
  EXPECT_NEAR(beside.command.y(), KICK_SPEED_GAIN * 0.2, 1e-9);
  EXPECT_LT(behind.command.x(), beside.command.y());
}

}  // namespace

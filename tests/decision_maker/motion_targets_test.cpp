// Tests the motion targets: yaw, heading frame, wrapped heading error, move_to and push with its latch.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "decision_maker/decision_maker.hpp"
#include "tests/support/player_rig.hpp"
#include "utils/units.hpp"

namespace {

constexpr double PI = std::numbers::pi;
// sums of a few rounded products: a few ulps of slack
constexpr double TOLERANCE = 1e-12;

Eigen::Vector4d yaw_quat(double yaw) { return {std::cos(yaw / 2), 0.0, 0.0, std::sin(yaw / 2)}; }

TEST(MotionTargets, YawAndHeadingFrame) {
  EXPECT_NEAR(yaw_from_quat_wxyz(yaw_quat(0.7)), 0.7, TOLERANCE);
  EXPECT_NEAR(yaw_from_quat_wxyz(yaw_quat(-2.5)), -2.5, TOLERANCE);
  EXPECT_DOUBLE_EQ(yaw_from_quat_wxyz({1, 0, 0, 0}), 0.0);
  // facing +y: a team-frame +x vector lies to the right, (0, -1)
  const Eigen::Vector2d v = world_to_torso_2d({1.0, 0.0}, yaw_quat(PI / 2));
  EXPECT_NEAR(v.x(), 0.0, TOLERANCE);
  EXPECT_NEAR(v.y(), -1.0, TOLERANCE);
}

TEST(MotionTargets, AngErrWrapsIntoMinusPiToPi) {
  struct Row {
    double target, theta, expected;
  };
  for (const Row& row : {Row{PI, 0.0, -PI}, Row{-PI, 0.0, -PI}, Row{0.3, 0.0, 0.3}, Row{0.0, 0.2, -0.2},
                         Row{-3.1, 3.1, 2 * PI - 6.2}, Row{3 * PI + 0.5, 0.0, -PI + 0.5}})
    EXPECT_NEAR(ang_err(row.target, row.theta), row.expected, 1e-12) << row.target << " - " << row.theta;
}

class MoveTo : public ::testing::Test {
 protected:
  PlayerRig rig{0.0, 0.0};
  TempDir dir;
  DecisionMaker dm{rig.perception, *rig.modeling, rig.action, 5, quick_data_files(dir)};
};

TEST_F(MoveTo, OnThePointOnlyTurnsToTheWantedHeading) {
  const Eigen::Vector3d m = dm.move_to({0.0, 0.0}, 10.0);
  EXPECT_EQ(m.x(), 0.0);
  EXPECT_EQ(m.y(), 0.0);
  // 2 * (10 deg = 0.17453 rad)
  EXPECT_NEAR(m.z(), 2 * deg_to_rad(10.0), TOLERANCE);
}

TEST_F(MoveTo, SpeedLimitAndPathHeadingStartStrictlyAboveTheirDistances) {
  // exactly 0.5 m: the offset itself is the speed
  EXPECT_EQ(dm.move_to({0.5, 0.0}, 0.0).x(), 0.5);
  // beyond 0.5 m: about 0.5 along the offset, 0.5 * 0.8 / (0.8 + 1e-05)
  EXPECT_NEAR(dm.move_to({0.8, 0.0}, 0.0).x(), 0.4 / (0.8 + 1e-05), TOLERANCE);
  // exactly 1 m: the wanted heading (-10 deg) still sets the turn
  EXPECT_NEAR(dm.move_to({0.0, 1.0}, -10.0).z(), 2 * deg_to_rad(-10.0), TOLERANCE);
  // beyond 1 m: the direction of travel (+y, pi/2) does, clamped to 0.5
  EXPECT_EQ(dm.move_to({0.0, 1.5}, -10.0).z(), 0.5);
}

TEST_F(MoveTo, TurnRateIsTwiceTheWrappedErrorWithinLimits) {
  // error of exactly pi wraps to -pi: the turn is -0.5
  EXPECT_EQ(dm.move_to({0.0, 0.0}, 180.0).z(), -0.5);
  rig.perception.quat_pos = yaw_quat(-0.3);
  EXPECT_EQ(dm.move_to({0.0, 0.0}, 0.0).z(), 0.5);  // 2 * 0.3 = 0.6, clamped
  rig.perception.quat_pos = yaw_quat(0.2);
  EXPECT_NEAR(dm.move_to({0.0, 0.0}, 0.0).z(), -0.4, TOLERANCE);
  // forward and sideways speeds are in the heading frame: facing +y, a target at +x is to the right
  rig.perception.quat_pos = yaw_quat(PI / 2);
  const Eigen::Vector3d m = dm.move_to({0.3, 0.0}, 90.0);
  EXPECT_NEAR(m.x(), 0.0, TOLERANCE);
  EXPECT_NEAR(m.y(), -0.3, TOLERANCE);
}

class Push : public MoveTo {
 protected:
  void place(const Eigen::Vector2d& torso, double yaw, const Eigen::Vector2d& ball) {
    rig.perception.torso_pos = {torso.x(), torso.y(), 0.66};
    rig.perception.quat_pos = yaw_quat(yaw);
    rig.modeling->ball_abs_pos = {ball.x(), ball.y(), 0.11};
  }
  void expect_same(const Eigen::Vector3d& got, const Eigen::Vector3d& expected) {
    EXPECT_NEAR((got - expected).norm(), 0.0, TOLERANCE) << got.transpose() << " vs " << expected.transpose();
  }
};

TEST_F(Push, ApproachesTheCarryPointBehindTheBall) {
  // ball (3, 0), target (7, 0): d = (-4, 0), carry point (2.5, 0), heading 0
  place({0.0, 0.0}, 0.0, {3.0, 0.0});
  expect_same(dm.push(), dm.move_to({2.5, 0.0}, 0.0));
  EXPECT_FALSE(dm.pushing);
}

TEST_F(Push, LinedUpCallLatchesAndReleasesOutsideTheBallRadius) {
  // on the carry point, facing the target: lined up, aim point B - 0.2 d = (3.8, 0)
  place({2.5, 0.0}, 0.0, {3.0, 0.0});
  expect_same(dm.push(), dm.move_to({3.8, 0.0}, 0.0));
  EXPECT_FALSE(dm.pushing);  // 0.5 m from the ball: released in the same call
}

TEST_F(Push, LatchHoldsWhileWithinTheBallRadiusWhateverTheHeading) {
  place({2.9, 0.05}, 1.0, {3.0, 0.0});  // turned 1 rad away, off the carry point
  dm.pushing = true;
  expect_same(dm.push(), dm.move_to({3.8, 0.0}, 0.0));
  EXPECT_TRUE(dm.pushing);
  place({2.5, 0.0}, 1.0, {3.0, 0.0});  // drifted 0.5 m away: released, still aims this call
  expect_same(dm.push(), dm.move_to({3.8, 0.0}, 0.0));
  EXPECT_FALSE(dm.pushing);
}

TEST_F(Push, HeadingTestIsNotWrapped) {
  // heading h = -3.1 (ball just beyond the target, slightly left); the robot faces 3.1 on the carry point
  const double h = -3.1;
  const Eigen::Vector2d d(-std::cos(h), -std::sin(h));  // unit vector from the target to the ball
  const Eigen::Vector2d ball = Eigen::Vector2d(7.0, 0.0) + d;
  const Eigen::Vector2d carry = ball + (0.5 * d) / (d.norm() + 1e-08);
  place(carry, 3.1, ball);
  // |3.1 - (-3.1)| = 6.2 > 0.15: still approaching, turning by the wrapped error only
  const Eigen::Vector3d m = dm.push();
  EXPECT_FALSE(dm.pushing);
  expect_same(m, dm.move_to(carry, rad_to_deg(h)));
  EXPECT_NEAR(m.z(), 2 * (2 * PI - 6.2), 1e-9);
}

TEST_F(Push, BallOnTheTargetPointMakesCarryAndAimTheBall) {
  place({0.0, 0.0}, 0.0, {7.0, 0.0});
  const double h = std::atan2(-0.0, -0.0);  // d = (0, 0)
  expect_same(dm.push(), dm.move_to({7.0, 0.0}, rad_to_deg(h)));
  dm.pushing = true;
  place({6.9, 0.0}, 0.0, {7.0, 0.0});
  expect_same(dm.push(), dm.move_to({7.0, 0.0}, rad_to_deg(h)));
}

}  // namespace

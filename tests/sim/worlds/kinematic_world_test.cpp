// Tests the kinematic world: beams in the field frame for both sides, the joints' first-order response,
// and the sensors of a robot standing upright.
#include "sim/worlds/kinematic_world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "utils/units.hpp"

namespace {

using Eigen::Vector3d;
using Eigen::Vector4d;

struct BeamCase {
  const char* name;
  sim::Side side;
  sim::Pose2d team_pose;  // x, y [m], heading [rad] as the beaming team gives them
  Vector3d torso;         // expected field-frame torso position
  Vector4d quat;          // expected field-frame orientation (w, x, y, z)
};

class Beam : public ::testing::TestWithParam<BeamCase> {};

// The beam is given in the team's own frame (own half at negative x); the robot stands in the field frame.
TEST_P(Beam, PlacesTheRobotInTheFieldFrame) {
  const BeamCase& c = GetParam();
  sim::KinematicWorld world;
  const sim::RobotId robot = world.add_robot({0.0, 0.0, 0.0});
  world.beam(robot, sim::field_pose_from_team(c.side, c.team_pose));
  const sim::RobotSensors s = world.sensors(robot);
  EXPECT_LT((s.torso_pos - c.torso).norm(), 1e-12) << s.torso_pos.transpose();
  EXPECT_LT((s.torso_quat - c.quat).norm(), 1e-12) << s.torso_quat.transpose();
}

const double HALF_SQRT2 = std::sqrt(0.5);
INSTANTIATE_TEST_SUITE_P(
    Sides, Beam,
    ::testing::Values(BeamCase{"left_keeper", sim::Side::LEFT, {-26, 0, 0}, {-26, 0, 0.66}, {1, 0, 0, 0}},
                      BeamCase{"left_turned",
                               sim::Side::LEFT,
                               {-9, 9, std::numbers::pi / 2},
                               {-9, 9, 0.66},
                               {HALF_SQRT2, 0, 0, HALF_SQRT2}},
                      // turned by 180 degrees: (-26, 0) -> (26, 0), heading 0 -> pi, q = (cos pi/2, 0, 0, sin pi/2)
                      BeamCase{"right_keeper", sim::Side::RIGHT, {-26, 0, 0}, {26, 0, 0.66}, {0, 0, 0, 1}},
                      // (-18, 7) -> (18, -7)
                      BeamCase{"right_wing", sim::Side::RIGHT, {-18, 7, 0}, {18, -7, 0.66}, {0, 0, 0, 1}},
                      // heading pi/2 + pi wraps to -pi/2: q = (cos -pi/4, 0, 0, sin -pi/4)
                      BeamCase{"right_turned",
                               sim::Side::RIGHT,
                               {-9, 9, std::numbers::pi / 2},
                               {9, -9, 0.66},
                               {HALF_SQRT2, 0, 0, -HALF_SQRT2}}),
    [](const auto& row) { return row.param.name; });

struct JointCase {
  const char* name;
  sim::JointCommand command;
  double steps;
  double angle;  // [rad] expected after the steps
  double speed;  // [rad/s] expected mean speed over the last step
  double tolerance;
};

class JointResponse : public ::testing::TestWithParam<JointCase> {};

TEST_P(JointResponse, FollowsTheCommandFromRest) {
  const JointCase& c = GetParam();
  sim::KinematicWorld world;
  const sim::RobotId robot = world.add_robot({0.0, 0.0, 0.0});
  world.command_joint(robot, 14, c.command);
  for (int k = 0; k < c.steps; ++k) world.step(0.02);
  const sim::RobotSensors s = world.sensors(robot);
  EXPECT_NEAR(s.joint_angle[14], c.angle, c.tolerance);
  EXPECT_NEAR(s.joint_speed[14], c.speed, c.tolerance);
  // the other joints hold no command and stay at rest
  EXPECT_EQ(s.joint_angle[13], 0.0);
  EXPECT_EQ(s.joint_speed[15], 0.0);
}

const double TARGET = deg_to_rad(30.0);  // 0.5235987755982988 rad
INSTANTIATE_TEST_SUITE_P(
    Commands, JointResponse,
    ::testing::Values(
        // damping 0.5 + 3 = 3.5; q = 0.5236 * (1 - exp(-30 * 0.02 / 3.5)) = 0.5236 * 0.157540 = 0.0824875,
        // mean speed 0.0824875 / 0.02 = 4.12438
        JointCase{"pd_one_step", {TARGET, 0, 30, 3, 0}, 1, 0.08248751987775522, 4.124375993887761, 1e-12},
        // after 1 s the lag is exp(-30 / 3.5) = 1.9e-4 of the step
        JointCase{"pd_one_second", {TARGET, 0, 30, 3, 0}, 50, TARGET*(1 - 0.00018944182523289424), 0.0, 1e-3},
        // no position gain: w = torque / (0.5 + 2) = 2 rad/s, 0.04 rad per step
        JointCase{"torque_only", {0, 0, 0, 2, 5}, 1, 0.04, 2.0, 1e-12},
        // the torque offsets the settling point: q_inf = target + torque / kp = 0.5236 + 3 / 30
        JointCase{"pd_with_torque", {TARGET, 0, 30, 3, 3}, 200, TARGET + 0.1, 0.0, 1e-9},
        // negative gains count as zero: only friction, no motion
        JointCase{"negative_gains", {TARGET, 0, -30, -3, 0}, 10, 0.0, 0.0, 0.0}),
    [](const auto& row) { return row.param.name; });

TEST(KinematicWorld, RobotsStandUprightAtRest) {
  sim::KinematicWorld world;
  const sim::RobotId robot = world.add_robot({1.0, -2.0, 0.3});
  world.step(0.02);
  const sim::RobotSensors s = world.sensors(robot);
  EXPECT_EQ(s.torso_pos, Vector3d(1.0, -2.0, 0.66));
  EXPECT_EQ(s.gyro, Vector3d::Zero());
  // at rest the accelerometer reads +9.81 along the torso's up axis, whatever the heading
  EXPECT_EQ(s.acc, Vector3d(0.0, 0.0, 9.81));
}

TEST(KinematicWorld, BallLiesWhereItWasPut) {
  sim::KinematicWorld world;
  EXPECT_EQ(world.ball_position(), Vector3d(0.0, 0.0, sim::BALL_RADIUS));
  world.place_ball({3.0, 4.0, 0.11});
  for (int k = 0; k < 10; ++k) world.step(0.02);
  EXPECT_EQ(world.ball_position(), Vector3d(3.0, 4.0, 0.11));
}

TEST(KinematicWorld, RemovedRobotIsGone) {
  sim::KinematicWorld world;
  const sim::RobotId first = world.add_robot({0.0, 0.0, 0.0});
  const sim::RobotId second = world.add_robot({1.0, 0.0, 0.0});
  world.remove_robot(first);
  EXPECT_THROW(world.sensors(first), std::out_of_range);
  EXPECT_EQ(world.sensors(second).torso_pos.x(), 1.0);
  EXPECT_THROW(world.command_joint(second, 23, {}), std::out_of_range);
}

// a beam far off the field (or not a number) puts the robot on the field's border, as the physics world does,
// so that the record and the messages hold finite positions
TEST(KinematicWorld, ABeamFarOffTheFieldLandsOnItsBorder) {
  sim::KinematicWorld world;
  const sim::RobotId robot = world.add_robot({});
  const double far = 1e300;
  for (const sim::Pose2d& beam : {sim::Pose2d{far, -far, 0}, sim::Pose2d{-far, far, far},
                                  sim::Pose2d{std::nan(""), std::nan(""), std::nan("")}}) {
    world.beam(robot, beam);
    const Eigen::Vector3d at = world.sensors(robot).torso_pos;
    EXPECT_LE(std::abs(at.x()), sim::GOAL_LINE_X + sim::FIELD_BORDER) << beam.x;
    EXPECT_LE(std::abs(at.y()), sim::FIELD_HALF_WIDTH + sim::FIELD_BORDER) << beam.y;
    EXPECT_TRUE(std::isfinite(world.robots.at(robot).pose.heading)) << beam.heading;
  }
  world.beam(robot, {far, -far, 0});
  EXPECT_EQ(world.sensors(robot).torso_pos.x(), sim::GOAL_LINE_X + sim::FIELD_BORDER);
  EXPECT_EQ(world.sensors(robot).torso_pos.y(), -(sim::FIELD_HALF_WIDTH + sim::FIELD_BORDER));
}

}  // namespace

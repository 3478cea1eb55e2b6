// Tests the physics world behind the server's World interface: commands and sensors passed in radians,
// commands the physics cannot take, scenes rebuilt as robots come and go, beams, and the camera on the
// head chain.
#include "sim/worlds/physics_world_adapter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <stdexcept>
#include <string>

#include "represetations/joints.hpp"
#include "sim/game/camera.hpp"
#include "sim/game/robot_markers.hpp"
#include "sim/worlds/physics/t1_model.hpp"
#include "utils/units.hpp"

namespace {

using namespace JointsList;
using Eigen::Vector3d;

constexpr double INF = std::numeric_limits<double>::infinity();

void hold_default_pose(sim::World& world, sim::RobotId robot) {
  for (std::size_t j = 0; j < sim::JOINT_COUNT; ++j)
    world.command_joint(robot, static_cast<int>(j),
                        {t1::DEFAULT_POSE[j], 0, double(t1::WALK_KP[j]), double(t1::WALK_KV[j]), 0});
}

void run(sim::World& world, double seconds) {
  for (long k = 0; k < std::lround(seconds / 0.02); ++k) world.step(0.02);
}

TEST(PhysicsWorldAdapter, CommandsAndSensorsTravelInRadians) {
  sim::PhysicsWorldAdapter world;
  const sim::RobotId robot = world.add_robot({1, 2, 0.5});
  // standing where it was added, upright
  const sim::RobotSensors added = world.sensors(robot);
  EXPECT_EQ(added.torso_pos, Vector3d(1, 2, sim::BEAM_HEIGHT));
  hold_default_pose(world, robot);
  // knee target 0.4 rad and the gains as written
  EXPECT_EQ(world.physics_command(robot, LEFT_KNEE_PITCH).target_position, 0.4);
  EXPECT_EQ(world.physics_command(robot, LEFT_KNEE_PITCH).kp, 30);
  world.command_joint(robot, HEAD_YAW, {0, 0, 0, 2, 1});
  run(world, 0.5);
  const sim::RobotSensors s = world.sensors(robot);
  const sim::RobotSensors p = world.physics->sensors(0);
  EXPECT_EQ(s.joint_angle, p.joint_angle);
  EXPECT_EQ(s.joint_speed, p.joint_speed);
  EXPECT_EQ(s.gyro, p.gyro);
  EXPECT_EQ(s.acc, p.acc);
  EXPECT_EQ(s.torso_pos, p.torso_pos);
  EXPECT_EQ(s.torso_quat, p.torso_quat);
  // head turning at (torque - friction loss) / (kd + damping) = 0.9 / 2.01 = 0.45 rad/s
  EXPECT_NEAR(s.joint_speed[HEAD_YAW], 0.45, 0.05);
}

TEST(PhysicsWorldAdapter, CommandsBeyondWhatPhysicsTakesLeaveTheWorldRunning) {
  sim::PhysicsWorldAdapter world;
  const sim::RobotId robot = world.add_robot({0, 0, 0});
  for (int j = 0; j < sim::JOINT_COUNT; ++j) world.command_joint(robot, j, {INF, -INF, 1e300, INF, -INF});
  EXPECT_NO_THROW(run(world, 1));
  const sim::RobotSensors s = world.sensors(robot);
  EXPECT_TRUE(s.torso_pos.allFinite() && s.torso_quat.allFinite() && s.acc.allFinite() && s.gyro.allFinite());
  EXPECT_TRUE(world.physics->warnings().empty());
}

TEST(PhysicsWorldAdapter, AddingAndRemovingRobotsKeepsTheOthersState) {
  sim::PhysicsWorldAdapter world;
  world.place_ball({3, 1, sim::BALL_RADIUS});
  const sim::RobotId first = world.add_robot({-2, 0, 0.2});
  hold_default_pose(world, first);
  run(world, 0.5);
  world.physics->place_ball({3, 1, sim::BALL_RADIUS}, {1, 0.5, 0});
  run(world, 0.1);
  const sim::RobotSensors before = world.sensors(first);
  const Vector3d ball_before = world.ball_position();
  const Vector3d ball_speed_before = world.physics->ball_vel();
  const double time_before = world.physics->time();

  const sim::RobotId second = world.add_robot({5, 5, 1.0});
  EXPECT_NE(second, first);
  ASSERT_EQ(world.robots(), (std::vector<sim::RobotId>{first, second}));
  // the same state, down to the last bit, in the new scene; only the trunk quaternion may be scaled back to
  // unit length by MuJoCo's kinematics, which moves its last bits and the accelerometer's through it
  constexpr double RENORMALISED = 1e-12;
  const sim::RobotSensors after = world.sensors(first);
  EXPECT_EQ(after.torso_pos, before.torso_pos);
  EXPECT_LT((after.torso_quat - before.torso_quat).norm(), RENORMALISED);
  EXPECT_EQ(after.joint_angle, before.joint_angle);
  EXPECT_EQ(after.joint_speed, before.joint_speed);
  EXPECT_LT((after.acc - before.acc).norm(), RENORMALISED);
  EXPECT_EQ(world.ball_position(), ball_before);
  EXPECT_EQ(world.physics->ball_vel(), ball_speed_before);
  EXPECT_GT(ball_speed_before.norm(), 0.5);
  EXPECT_EQ(world.physics->time(), time_before);
  EXPECT_EQ(world.physics_command(first, LEFT_KNEE_PITCH).kp, 30);
  // the new robot stands at its pose, at MuJoCo's default gains
  EXPECT_NEAR(world.sensors(second).torso_pos.x(), 5, 1e-9);
  EXPECT_EQ(world.physics_command(second, LEFT_KNEE_PITCH).kp, 1);

  // the first robot leaves and the second keeps its state
  run(world, 2);
  const sim::RobotSensors second_before = world.sensors(second);
  world.remove_robot(first);
  EXPECT_EQ(world.robots(), std::vector<sim::RobotId>{second});
  EXPECT_EQ(world.sensors(second).torso_quat, second_before.torso_quat);
  EXPECT_THROW(world.sensors(first), std::out_of_range);
  EXPECT_THROW(world.command_joint(first, 0, {}), std::out_of_range);
  // a handle is never given out twice
  EXPECT_EQ(world.add_robot({0, 0, 0}), second + 1);
}

TEST(PhysicsWorldAdapter, RobotsJoiningTogetherBuildTheSceneOnce) {
  sim::PhysicsWorldAdapter world;
  EXPECT_EQ(world.builds(), 1);
  const std::vector<sim::Pose2d> poses{{-3, 21, -1.5}, {5, 21, -1.5}, {-7, 21, -1.5}};
  const std::vector<sim::RobotId> added = world.add_robots(poses);
  EXPECT_EQ(world.builds(), 2);
  ASSERT_EQ(world.robots(), added);
  for (std::size_t k = 0; k < poses.size(); ++k) {
    EXPECT_NEAR(world.sensors(added[k]).torso_pos.x(), poses[k].x, 1e-12);
    EXPECT_EQ(world.sensors(added[k]).torso_pos.z(), sim::BEAM_HEIGHT);
  }
}

// A robot that leaves is parked in its slot, out of play, and the next robot to join takes the slot: no build.
TEST(PhysicsWorldAdapter, LeavingAndJoiningAgainBuildNoScene) {
  sim::PhysicsWorldAdapter world;
  const sim::RobotId stays = world.add_robot({-2, 0, 0});
  const sim::RobotId leaves = world.add_robot({2, 0, 0});
  hold_default_pose(world, stays);
  hold_default_pose(world, leaves);
  run(world, 0.2);
  world.remove_robot(leaves);
  EXPECT_EQ(world.robots(), std::vector<sim::RobotId>{stays});
  EXPECT_THROW(world.sensors(leaves), std::out_of_range);
  ASSERT_TRUE(world.physics->robots[1].parked);

  // nothing in play feels the parked robot: a ball dropped through it falls freely, touching nothing
  const Vector3d parked_at = world.physics->sensors(1).torso_pos;
  world.physics->place_ball(parked_at);
  run(world, 0.1);
  EXPECT_TRUE(world.robots_touching_ball().empty());
  EXPECT_TRUE(world.physics->robots_touching_ball().empty());
  EXPECT_NEAR(world.ball_position().z(), parked_at.z() - 0.5 * 9.81 * 0.1 * 0.1, 0.01);
  EXPECT_EQ(world.physics->sensors(1).torso_pos, parked_at);

  // a robot joining takes the slot, standing at its pose at the default gains; it collides again: it falls onto
  // the floor, not through it
  const int builds = world.builds();
  const sim::RobotId joins = world.add_robot({4, 1, 0.5});
  EXPECT_EQ(world.builds(), builds);
  EXPECT_EQ(world.slots(), 2u);
  EXPECT_EQ(world.robots(), (std::vector<sim::RobotId>{stays, joins}));
  EXPECT_EQ(world.sensors(joins).torso_pos, Vector3d(4, 1, sim::BEAM_HEIGHT));
  EXPECT_EQ(world.physics_command(joins, LEFT_KNEE_PITCH).kp, 1);
  // its accelerometer reads as a robot new to a scene does
  sim::PhysicsWorldAdapter fresh;
  const sim::RobotId alone = fresh.add_robot({4, 1, 0.5});
  EXPECT_LT((world.sensors(joins).acc - fresh.sensors(alone).acc).norm(), 1e-6);
  run(world, 1);
  EXPECT_LT(world.sensors(joins).torso_pos.z(), 0.5);
  EXPECT_GT(world.sensors(joins).torso_pos.z(), 0.05);
  // more robots than slots: one build for the two that find none
  world.add_robots(std::vector<sim::Pose2d>{{6, 1, 0}, {8, 1, 0}});
  EXPECT_EQ(world.builds(), builds + 1);
  EXPECT_EQ(world.slots(), 4u);
}

TEST(PhysicsWorldAdapter, BeamPlacesUprightAtRestWithAllJointsAtZero) {
  sim::PhysicsWorldAdapter world;
  const sim::RobotId robot = world.add_robot({0, 0, 0});
  run(world, 1);  // at MuJoCo's default gains: it collapses
  EXPECT_LT(world.sensors(robot).torso_pos.z(), 0.5);
  world.beam(robot, {-4, 3, std::numbers::pi / 2});
  const sim::RobotSensors s = world.sensors(robot);
  EXPECT_NEAR(s.torso_pos.x(), -4, 1e-12);
  EXPECT_NEAR(s.torso_pos.y(), 3, 1e-12);
  EXPECT_EQ(s.torso_pos.z(), sim::BEAM_HEIGHT);
  // heading pi/2 about z: q = (cos pi/4, 0, 0, sin pi/4)
  EXPECT_NEAR(s.torso_quat[0], std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(s.torso_quat[3], std::sqrt(0.5), 1e-12);
  for (std::size_t j = 0; j < sim::JOINT_COUNT; ++j) {
    EXPECT_EQ(s.joint_angle[j], 0);
    EXPECT_EQ(s.joint_speed[j], 0);
  }
  // a heading that is not a number (from a huge beam angle) counts as 0; a far beam lands 5 m off the lines
  world.beam(robot, {1e9, -1e9, std::nan("")});
  const sim::RobotSensors far = world.sensors(robot);
  EXPECT_NEAR(far.torso_pos.x(), sim::GOAL_LINE_X + 5, 1e-9);
  EXPECT_NEAR(far.torso_pos.y(), -sim::FIELD_WIDTH / 2 - 5, 1e-9);
  EXPECT_NEAR(far.torso_quat[0], 1, 1e-12);
  EXPECT_NO_THROW(run(world, 0.1));
}

TEST(PhysicsWorldAdapter, StepsWholeCyclesOnly) {
  sim::PhysicsWorldAdapter world;
  world.step(0.04);
  EXPECT_NEAR(world.physics->time(), 0.04, 1e-12);
  EXPECT_THROW(world.step(0.03), std::invalid_argument);
  EXPECT_THROW(world.step(0), std::invalid_argument);
}

// The server computes a camera's pose and the markers it sees through the body tree from the torso pose and
// joint angles of the sensors; on the physics robot they must be its camera site, head body and foot bodies.
TEST(PhysicsWorldAdapter, BodyTreeOfTheSensorsIsThePhysicsRobotsCameraHeadAndFeet) {
  sim::PhysicsWorldAdapter world;
  const sim::RobotId robot = world.add_robot({2, -1, 0.7});
  // head turned and tilted, legs bent, the rest limp: the robot falls over, so the torso tilts through many poses
  world.command_joint(robot, HEAD_YAW, {0.6, 0, 20, 2, 0});
  world.command_joint(robot, HEAD_PITCH, {0.4, 0, 20, 2, 0});
  world.command_joint(robot, LEFT_KNEE_PITCH, {1.0, 0, 20, 2, 0});
  world.command_joint(robot, RIGHT_HIP_ROLL, {-0.5, 0, 20, 2, 0});
  const Vector3d spin = world.physics->sensors(0).gyro;
  world.physics->set_trunk_turn_rate(0, {1.0, spin.y(), spin.z()});
  const auto body = [&](int b) { return world.physics->body_position(0, b); };
  double most_tilt = 0;
  for (int k = 0; k < 75; ++k) {
    world.step(0.02);
    const sim::RobotSensors s = world.sensors(robot);
    const auto [p_WC, R_WC] = world.physics->camera_pose(0);
    const sim::RobotMarkers m = sim::robot_markers(s);
    EXPECT_LT((m.camera.p_WC - p_WC).norm(), 1e-9) << "cycle " << k;
    EXPECT_LT((m.camera.R_WC - R_WC).norm(), 1e-9) << "cycle " << k;
    const Eigen::Matrix3d R_head = world.physics->body_rotation(0, sim::T1_HEAD);
    EXPECT_LT((m.head - (body(sim::T1_HEAD) + R_head * t1::p_H2_head_marker)).norm(), 1e-9) << "cycle " << k;
    EXPECT_LT((m.left_foot - body(sim::T1_FOOT_L)).norm(), 1e-9) << "cycle " << k;
    EXPECT_LT((m.right_foot - body(sim::T1_FOOT_R)).norm(), 1e-9) << "cycle " << k;
    most_tilt = std::max(most_tilt, std::acos(std::clamp(quat_to_R(s.torso_quat)(2, 2), -1.0, 1.0)));
  }
  EXPECT_GT(most_tilt, 1.0);
}

TEST(PhysicsWorldAdapter, PlacesRobotsLyingOnBackAndFront) {
  sim::PhysicsWorldAdapter world;
  const sim::RobotId back = world.add_robot({0, 0, 0});
  const sim::RobotId front = world.add_robot({3, 0, 0});
  world.place(back, {0, 0, 0.3}, sim::Posture::ON_BACK, t1::DEFAULT_POSE);
  world.place(front, {3, 0, -0.3}, sim::Posture::ON_FRONT, t1::DEFAULT_POSE);
  hold_default_pose(world, back);
  hold_default_pose(world, front);
  run(world, 1);
  // the torso's x axis points up on the back: the accelerometer reads +g along x, on the front -g
  EXPECT_GT(world.sensors(back).acc.x(), 8);
  EXPECT_LT(world.sensors(front).acc.x(), -8);
  EXPECT_LT(world.sensors(back).torso_pos.z(), 0.3);
}

}  // namespace

namespace {

// The referee learns who touched the ball from the contacts: nobody while the ball rolls alone, the robot
// it is thrown against once it hits.
TEST(PhysicsWorldAdapter, TellsWhichRobotsTouchTheBall) {
  sim::PhysicsWorldAdapter world;
  const sim::RobotId far = world.add_robot({-5, 3, 0});
  const sim::RobotId near = world.add_robot({0, 0, 0});
  world.physics->place_ball({1.5, 0, 0.5}, {-4, 0, 0});
  EXPECT_TRUE(world.robots_touching_ball().empty());
  std::vector<sim::RobotId> touched;
  for (int k = 0; k < 25 && touched.empty(); ++k) {
    world.step(0.02);
    touched = world.robots_touching_ball();
  }
  EXPECT_EQ(touched, std::vector<sim::RobotId>{near});
  EXPECT_NE(touched.front(), far);
}

}  // namespace

// Tests the physics world: our T1 model's build, the joint law, spawn and beam poses, sensors, ball, a full
// scene and MuJoCo's warnings.
#include "sim/worlds/physics/physics_world.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <mujoco/mujoco.h>

#include "action/act.hpp"
#include "represetations/joints.hpp"
#include "sim/field/field.hpp"
#include "sim/worlds/physics/physics_failure.hpp"
#include "sim/worlds/physics/t1_model.hpp"
#include "tests/sim/worlds/physics/physics_world_internals.hpp"

namespace {

using Internals = sim::PhysicsWorldInternals;

using namespace JointsList;
using namespace sim;

// cycles in a number of seconds of game time
int cycles(double seconds) { return static_cast<int>(std::lround(seconds / PhysicsWorld::CYCLE)); }

// command every joint of robot r to hold the default pose with the walking gains
void hold_default_pose(PhysicsWorld& world, int r) {
  for (int j = 0; j < JOINT_COUNT; ++j) {
    const auto k = static_cast<std::size_t>(j);
    world.set_joint_command(r, j, {t1::DEFAULT_POSE[k], 0, double(t1::WALK_KP[k]), double(t1::WALK_KV[k]), 0});
  }
}

Eigen::Matrix3d rotation(const Eigen::Vector4d& q_wxyz) {
  return Eigen::Quaterniond(q_wxyz[0], q_wxyz[1], q_wxyz[2], q_wxyz[3]).toRotationMatrix();
}

const std::vector<RobotName> ONE_ROBOT = {{0, 1}};

TEST(PhysicsModel, MassAndStandingHeightOfTheDefaultPose) {
  PhysicsWorld world(ONE_ROBOT);
  // sum of the 24 body masses of the model's table
  EXPECT_NEAR(world.robot_mass(0), 31.6, 0.5);
  world.place_robot(0, 1, 2, 0.3);
  const RobotSensors s = world.sensors(0);
  // waist 0.1155 + hip 0.020 + 0.0819 + thigh and shank at ±0.2 rad 0.2339 + 0.2744 + ankle to sole 0.042 = 0.666
  EXPECT_NEAR(s.torso_pos.z(), 0.666, 0.005);
  EXPECT_NEAR(s.torso_pos.x(), 1, 1e-12);
  EXPECT_NEAR(s.torso_pos.y(), 2, 1e-12);
  // heading 0.3 about z: q = (cos 0.15, 0, 0, sin 0.15)
  EXPECT_NEAR(s.torso_quat[0], std::cos(0.15), 1e-12);
  EXPECT_NEAR(s.torso_quat[3], std::sin(0.15), 1e-12);
  for (int j = 0; j < JOINT_COUNT; ++j) {
    EXPECT_NEAR(s.joint_angle[static_cast<std::size_t>(j)], t1::DEFAULT_POSE[static_cast<std::size_t>(j)], 1e-9)
        << t1::JOINTS[static_cast<std::size_t>(j)].readable;
  }
  EXPECT_GT(s.torso_pos.z(), t1::FALLEN_HEIGHT);
}

// where each robot appears when it connects: beside the side line, by team and number
struct SpawnCase {
  const char* name;
  RobotName robot;
  double x;  // [m]
};

void PrintTo(const SpawnCase& c, std::ostream* out) { *out << c.name; }

class SpawnPose : public testing::TestWithParam<SpawnCase> {};

TEST_P(SpawnPose, StandsBesideTheSideLineTurnedToTheField) {
  const SpawnCase& c = GetParam();
  PhysicsWorld world(std::vector<RobotName>{{0, 7}, c.robot});
  const RobotSensors s = world.sensors(1);
  EXPECT_DOUBLE_EQ(s.torso_pos.x(), c.x);
  // half the width 18 + the border 3
  EXPECT_DOUBLE_EQ(s.torso_pos.y(), 21);
  EXPECT_DOUBLE_EQ(s.torso_pos.z(), BEAM_HEIGHT);
  // turned -90 degrees about z: q = (cos -pi/4, 0, 0, sin -pi/4)
  EXPECT_NEAR(s.torso_quat[0], std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(s.torso_quat[3], -std::sqrt(0.5), 1e-12);
  for (double angle : s.joint_angle) EXPECT_EQ(angle, 0);
}

// x = -(2 × number + 1) for the left team, +(2 × number + 1) for the right
INSTANTIATE_TEST_SUITE_P(Teams, SpawnPose,
                         testing::Values(SpawnCase{"LeftNumber1", {0, 1}, -3}, SpawnCase{"LeftNumber4", {0, 4}, -9},
                                         SpawnCase{"RightNumber1", {1, 1}, 3}, SpawnCase{"RightNumber7", {1, 7}, 15}),
                         [](const testing::TestParamInfo<SpawnCase>& row) { return std::string(row.param.name); });

TEST(PhysicsModel, BeamPlacesTheTrunkAtRestWithAllJointsAtZero) {
  PhysicsWorld world(ONE_ROBOT);
  world.place_robot(0, 5, 5, 1.0, Posture::ON_FRONT);
  hold_default_pose(world, 0);
  for (int i = 0; i < cycles(0.5); ++i) world.step_cycle();
  world.beam(0, -4, 3, 2.5);
  const RobotSensors s = world.sensors(0);
  EXPECT_DOUBLE_EQ(s.torso_pos.x(), -4);
  EXPECT_DOUBLE_EQ(s.torso_pos.y(), 3);
  EXPECT_DOUBLE_EQ(s.torso_pos.z(), BEAM_HEIGHT);
  // heading 2.5 about z: q = (cos 1.25, 0, 0, sin 1.25)
  EXPECT_NEAR(s.torso_quat[0], std::cos(1.25), 1e-12);
  EXPECT_NEAR(s.torso_quat[3], std::sin(1.25), 1e-12);
  for (std::size_t j = 0; j < JOINT_COUNT; ++j) {
    EXPECT_EQ(s.joint_angle[j], 0);
    EXPECT_EQ(s.joint_speed[j], 0);
  }
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Internals::data(world)->qvel[world.robots[0].root_dof + i], 0);
  // the commands are held through a beam
  EXPECT_EQ(world.robots[0].commands[LEFT_KNEE_PITCH].kp, t1::WALK_KP[LEFT_KNEE_PITCH]);
  // straight legs: the soles just above the floor (waist 0.1155 + hip 0.1019 + 0.134 + 0.28 + 0.012 + foot 0.03 =
  // 0.6734)
  const int foot = world.robots[0].left_foot_body;
  EXPECT_NEAR(Internals::data(world)->xpos[3 * foot + 2] - 0.03, BEAM_HEIGHT - 0.6734, 1e-4);
}

TEST(PhysicsModel, JointsCarryThePlayersNamesInItsJointOrder) {
  PhysicsWorld world(std::vector<RobotName>{{0, 1}, {1, 4}});
  for (std::size_t r = 0; r < world.robots.size(); ++r) {
    const std::string prefix = robot_prefix(world.robots[r].name);
    for (std::size_t j = 0; j < JOINT_COUNT; ++j) {
      const std::string expected = prefix + std::string(t1::JOINTS[j].readable);
      const int id = mj_name2id(Internals::model(world), mjOBJ_JOINT, expected.c_str());
      ASSERT_GE(id, 0) << expected;
      EXPECT_EQ(Internals::model(world)->jnt_dofadr[id], world.robots[r].joint_dof[j]) << expected;
    }
  }
}

// a joint turned by +0.3 rad from the default pose moves a point of a body along a trunk axis
struct TurnCase {
  const char* name;
  int joint;
  const char* body;
  Eigen::Vector3d point;  // in the body frame [m]
  int axis;               // trunk axis that must change: 0 x (forward), 1 y (left), 2 z (up)
  int sign;               // its expected sign
};

void PrintTo(const TurnCase& c, std::ostream* out) { *out << c.name; }

class JointDirection : public testing::TestWithParam<TurnCase> {};

TEST_P(JointDirection, PositiveAngleTurnsAsTheJointTableSays) {
  const TurnCase& c = GetParam();
  PhysicsWorld world(ONE_ROBOT);
  const int body = mj_name2id(Internals::model(world), mjOBJ_BODY, ("t0n1_" + std::string(c.body)).c_str());
  ASSERT_GE(body, 0);
  // the point in the trunk frame: p_T = R_WT^T (p_WB + R_WB p_B - p_WT)
  auto point_in_trunk = [&] {
    const mjData* d = Internals::data(world);
    const int trunk = world.robots[0].trunk_body;
    const Eigen::Matrix3d R_WB = Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(d->xmat + 9 * body);
    const Eigen::Matrix3d R_WT = Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(d->xmat + 9 * trunk);
    const Eigen::Vector3d p_WB = Eigen::Map<const Eigen::Vector3d>(d->xpos + 3 * body);
    const Eigen::Vector3d p_WT = Eigen::Map<const Eigen::Vector3d>(d->xpos + 3 * trunk);
    return Eigen::Vector3d(R_WT.transpose() * (p_WB + R_WB * c.point - p_WT));
  };
  std::array<double, JOINT_COUNT> angles = t1::DEFAULT_POSE;
  world.place_robot(0, 0, 0, 0.4, Posture::UPRIGHT, angles);
  const Eigen::Vector3d before = point_in_trunk();
  angles[static_cast<std::size_t>(c.joint)] += 0.3;
  world.place_robot(0, 0, 0, 0.4, Posture::UPRIGHT, angles);
  const double change = point_in_trunk()[c.axis] - before[c.axis];
  EXPECT_GT(c.sign * change, 0.005) << "change " << change;
}

const Eigen::Vector3d TOE{0.12, 0, -0.03};
// a point 1 m ahead of the foot: shows where the foot points (its toe lies almost on the tilted yaw axis)
const Eigen::Vector3d AHEAD_OF_FOOT{1, 0, -0.03};
const Eigen::Vector3d FOOT_LEFT_EDGE{0.01, 0.05, -0.03};
const Eigen::Vector3d FACE{0.3, 0, 0.1};
INSTANTIATE_TEST_SUITE_P(
    T1, JointDirection,
    testing::Values(TurnCase{"HeadYawLooksLeft", HEAD_YAW, "H2", FACE, 1, +1},
                    TurnCase{"HeadPitchLooksDown", HEAD_PITCH, "H2", FACE, 2, -1},
                    TurnCase{"LeftShoulderPitchSwingsBack", LEFT_SHOULDER_PITCH, "left_hand", {0, 0.2, 0}, 0, -1},
                    TurnCase{"RightShoulderPitchSwingsBack", RIGHT_SHOULDER_PITCH, "right_hand", {0, -0.2, 0}, 0, -1},
                    TurnCase{"LeftShoulderRollRaisesOutward", LEFT_SHOULDER_ROLL, "left_hand", {0, 0.2, 0}, 1, +1},
                    TurnCase{"RightShoulderRollLowersInward", RIGHT_SHOULDER_ROLL, "right_hand", {0, -0.2, 0}, 1, +1},
                    TurnCase{"LeftElbowYawUnbendsAtPositive", LEFT_ELBOW_YAW, "left_hand", {0, 0.2, 0}, 0, -1},
                    TurnCase{"RightElbowYawBendsAtPositive", RIGHT_ELBOW_YAW, "right_hand", {0, -0.2, 0}, 0, +1},
                    TurnCase{"WaistTurnsLegsLeft", WAIST, "left_foot", TOE, 1, +1},
                    TurnCase{"LeftHipPitchSwingsBack", LEFT_HIP_PITCH, "left_foot", {0, 0, 0}, 0, -1},
                    TurnCase{"RightHipPitchSwingsBack", RIGHT_HIP_PITCH, "right_foot", {0, 0, 0}, 0, -1},
                    TurnCase{"LeftHipRollMovesFootLeft", LEFT_HIP_ROLL, "left_foot", {0, 0, 0}, 1, +1},
                    TurnCase{"RightHipRollMovesFootLeft", RIGHT_HIP_ROLL, "right_foot", {0, 0, 0}, 1, +1},
                    TurnCase{"LeftHipYawTurnsToeLeft", LEFT_HIP_YAW, "left_foot", AHEAD_OF_FOOT, 1, +1},
                    TurnCase{"RightHipYawTurnsToeLeft", RIGHT_HIP_YAW, "right_foot", AHEAD_OF_FOOT, 1, +1},
                    TurnCase{"LeftKneeBends", LEFT_KNEE_PITCH, "left_foot", {0, 0, 0}, 0, -1},
                    TurnCase{"RightKneeBends", RIGHT_KNEE_PITCH, "right_foot", {0, 0, 0}, 0, -1},
                    TurnCase{"LeftAnklePitchPutsToeDown", LEFT_ANKLE_PITCH, "left_foot", TOE, 2, -1},
                    TurnCase{"RightAnklePitchPutsToeDown", RIGHT_ANKLE_PITCH, "right_foot", TOE, 2, -1},
                    TurnCase{"LeftAnkleRollRaisesLeftEdge", LEFT_ANKLE_ROLL, "left_foot", FOOT_LEFT_EDGE, 2, +1},
                    TurnCase{"RightAnkleRollRaisesLeftEdge", RIGHT_ANKLE_ROLL, "right_foot", FOOT_LEFT_EDGE, 2, +1}),
    [](const testing::TestParamInfo<TurnCase>& row) { return std::string(row.param.name); });

// one joint of a robot in a given state under a given command, and the torque its actuators give
struct TorqueCase {
  const char* name;
  int joint;
  double angle, speed;   // the joint's state [rad, rad/s]
  bool commanded;        // false: the joint keeps the gains it has before its first command
  JointCommand command;  // position [rad], velocity [rad/s], kp [N·m/rad], kd [N·m·s/rad], torque [N·m]
  double gain_scale;
  double expected;  // [N·m]
};

void PrintTo(const TorqueCase& c, std::ostream* out) { *out << c.name; }

class JointLaw : public testing::TestWithParam<TorqueCase> {};

TEST_P(JointLaw, TorqueIsThePerRadianLawClampedToTheForceRange) {
  const TorqueCase& c = GetParam();
  PhysicsWorld world(ONE_ROBOT);
  const PhysicsRobot& robot = world.robots[0];
  const auto j = static_cast<std::size_t>(c.joint);
  Internals::data(world)->qpos[robot.joint_qpos[j]] = c.angle;
  Internals::data(world)->qvel[robot.joint_dof[j]] = c.speed;
  if (c.commanded) world.set_joint_command(0, c.joint, c.command);
  world.gain_scale = c.gain_scale;
  world.apply_commands();
  // the actuators' force for this state, as the next physics step applies it
  mj_forward(Internals::model(world), Internals::data(world));
  EXPECT_NEAR(world.joint_torque(0, c.joint), c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, JointLaw,
    testing::Values(
        // 10 × (0.5 - 0.2) + 2 × (0 - 0.5) + 0.3 = 3 - 1 + 0.3 = 2.3 N·m
        TorqueCase{"PositionVelocityAndTorque", HEAD_YAW, 0.2, 0.5, true, {0.5, 0, 10, 2, 0.3}, 1, 2.3},
        // 30 × (0.4 - 0.5) + 3 × (1 - (-2)) - 1 = -3 + 9 - 1 = 5 N·m
        TorqueCase{"TargetSpeed", LEFT_KNEE_PITCH, 0.5, -2, true, {0.4, 1, 30, 3, -1}, 1, 5},
        // before the first command kp = kd = 1 towards 0: 1 × (0 - 0.3) + 1 × (0 - (-0.2)) = -0.1 N·m
        TorqueCase{"DefaultGainsBeforeTheFirstCommand", WAIST, 0.3, -0.2, false, {}, 1, -0.1},
        // S = 3: 3 × (10 × 0.3 + 2 × (-0.5)) + 0.3 = 3 × 2 + 0.3 = 6.3 N·m (the added torque is not scaled)
        TorqueCase{"GainScaleMultipliesTheGainsOnly", HEAD_YAW, 0.2, 0.5, true, {0.5, 0, 10, 2, 0.3}, 3, 6.3},
        // 100 × (2.0 - 0.4) = 160 N·m, beyond the knee's 60
        TorqueCase{"ClampedToTheKneesRange", RIGHT_KNEE_PITCH, 0.4, 0, true, {2.0, 0, 100, 3, 0}, 1, 60},
        // 50 × (-1 - 0) = -50 N·m, beyond the head's 7
        TorqueCase{"ClampedToTheHeadsRange", HEAD_PITCH, 0, 0, true, {-1, 0, 50, 1, 0}, 1, -7},
        // the added torque alone, -40 N·m, beyond the ankle roll's 15
        TorqueCase{"AddedTorqueClampedToo", LEFT_ANKLE_ROLL, 0, 0, true, {0, 0, 0, 0, -40}, 1, -15},
        // 20 × 1 + 0 = 20 N·m beyond the arm's 18, but a -5 N·m added torque brings the sum to 15 (the sum is clamped)
        TorqueCase{"SumIsClampedNotEachPart", LEFT_SHOULDER_PITCH, 0, 0, true, {1, 0, 20, 0, -5}, 1, 15}),
    [](const testing::TestParamInfo<TorqueCase>& row) { return std::string(row.param.name); });

TEST(PhysicsControl, ClampHoldsWhileStepping) {
  PhysicsWorld world(ONE_ROBOT);
  world.place_robot(0, 0, 0, 0);
  hold_default_pose(world, 0);
  // 1000 N·m/rad × 1.9 rad is far beyond the knee's 60 N·m; -1000 N·m far beyond the head's 7
  world.set_joint_command(0, LEFT_KNEE_PITCH, {2.3, 0, 1000, 3, 0});
  world.set_joint_command(0, HEAD_PITCH, {0, 0, 0, 2, -1000});
  world.step_cycle();
  EXPECT_DOUBLE_EQ(world.joint_torque(0, LEFT_KNEE_PITCH), 60);
  EXPECT_DOUBLE_EQ(world.joint_torque(0, HEAD_PITCH), -7);
}

TEST(PhysicsControl, AddedTorqueOverDampingGainGivesRadiansPerSecond) {
  PhysicsWorld world(ONE_ROBOT);
  world.place_robot(0, 0, 0, 0, Posture::ON_BACK);
  hold_default_pose(world, 0);
  // the head yaw of a robot on its back: no position gain, kd 2 N·m·s/rad, 1 N·m added torque
  world.set_joint_command(0, HEAD_YAW, {0, 0, 0, 2, 1});
  for (int i = 0; i < cycles(1); ++i) world.step_cycle();
  // steady speed: (torque - friction loss) / (kd + joint damping) = (1 - 0.1) / (2 + 0.01) = 0.4478 rad/s
  // (MuJoCo's friction loss is a soft constraint that gives way a little); read per degree it would be 0.008
  EXPECT_NEAR(world.sensors(0).joint_speed[HEAD_YAW], 0.4478, 0.01);
}

TEST(PhysicsControl, TargetStepMovesHipAndKneeAtWalkingSpeed) {
  PhysicsWorld world(ONE_ROBOT);
  world.place_robot(0, 0, 0, 0, Posture::ON_BACK);
  hold_default_pose(world, 0);
  for (int i = 0; i < cycles(1); ++i) world.step_cycle();
  // a 0.5 rad step of the left hip pitch (forward) and knee (bend) with the walking gains
  for (int j : {LEFT_HIP_PITCH, LEFT_KNEE_PITCH}) {
    JointCommand c = world.robots[0].commands[static_cast<std::size_t>(j)];
    c.target_position += j == LEFT_HIP_PITCH ? -0.5 : 0.5;
    world.set_joint_command(0, j, c);
  }
  double hip = 0;
  double knee = 0;
  for (int i = 0; i < cycles(0.4); ++i) {
    world.step_cycle();
    const RobotSensors s = world.sensors(0);
    hip = std::max(hip, std::abs(s.joint_speed[LEFT_HIP_PITCH]));
    knee = std::max(knee, std::abs(s.joint_speed[LEFT_KNEE_PITCH]));
  }
  EXPECT_GE(hip, 1.0);
  EXPECT_GE(knee, 1.0);
}

// gains the player sends, each held on every joint of a standing robot
struct GainCase {
  const char* name;
  double kp, kd, torque;
};

void PrintTo(const GainCase& c, std::ostream* out) { *out << c.name; }

class StableGains : public testing::TestWithParam<GainCase> {};

TEST_P(StableGains, JointsStayCalmWithTheseGains) {
  const GainCase& c = GetParam();
  PhysicsWorld world(ONE_ROBOT);
  world.place_robot(0, 0, 0, 0);
  for (int j = 0; j < JOINT_COUNT; ++j) {
    world.set_joint_command(0, j, {t1::DEFAULT_POSE[static_cast<std::size_t>(j)], 0, c.kp, c.kd, c.torque});
  }
  double fastest = 0;
  for (int i = 0; i < cycles(3); ++i) {
    world.step_cycle();
    const RobotSensors s = world.sensors(0);
    for (double v : s.joint_speed) fastest = std::max(fastest, std::abs(v));
  }
  // an unstable joint (explicit gains past their limit) reaches hundreds of rad/s within a cycle
  EXPECT_LT(fastest, 15) << "fastest joint " << fastest << " rad/s";
}

INSTANTIATE_TEST_SUITE_P(Player, StableGains,
                         testing::Values(GainCase{"Walking", 30, 3, 0}, GainCase{"Sweep", 40, 2, 0},
                                         GainCase{"Keyframe", 120, 3.3, 0}, GainCase{"StiffKeyframe", 300, 1.1, 0},
                                         GainCase{"NoDamping", 50, 0, 0}, GainCase{"TorqueOnly", 0, 2, 1}),
                         [](const testing::TestParamInfo<GainCase>& row) { return std::string(row.param.name); });

TEST(PhysicsSensors, AccelerometerTellsHowTheRobotLies) {
  // the trunk axis that points up: x on the back, -x on the front, -y on the left side, y on the right; lying
  // still, that axis reads +9.81 (a robot laid on its side in the default pose rolls onto its back within a
  // second, so the sides are checked as laid)
  struct Row {
    Posture posture;
    Eigen::Vector3d up;
  };
  PhysicsWorld world(ONE_ROBOT);
  for (const Row& row :
       {Row{Posture::ON_BACK, Eigen::Vector3d::UnitX()}, Row{Posture::ON_FRONT, -Eigen::Vector3d::UnitX()},
        Row{Posture::ON_LEFT_SIDE, -Eigen::Vector3d::UnitY()}, Row{Posture::ON_RIGHT_SIDE, Eigen::Vector3d::UnitY()}}) {
    const char* word = posture_word(row.posture);
    world.place_robot(0, 2, 3, 1.0, row.posture);
    EXPECT_GT(world.sensors(0).torso_rotation().row(2).dot(row.up), 0.999) << word;
    if (row.posture != Posture::ON_BACK && row.posture != Posture::ON_FRONT) continue;
    hold_default_pose(world, 0);
    for (int i = 0; i < cycles(1); ++i) world.step_cycle();
    const RobotSensors s = world.sensors(0);
    EXPECT_GT(s.acc.dot(row.up), 8) << word << ": acc " << s.acc.transpose();
    EXPECT_NEAR(s.acc.norm(), 9.81, 0.1) << word;
    EXPECT_LT(s.torso_pos.z(), t1::FALLEN_HEIGHT) << word;
  }
}

TEST(PhysicsSensors, AccelerometerReadsNothingInFreeFall) {
  PhysicsWorld world(ONE_ROBOT);
  world.place_robot(0, 0, 0, 0, Posture::ON_BACK);
  Internals::data(world)->qpos[world.robots[0].root_qpos + 2] += 5;
  world.step_cycle();
  // (the limp joints' own motion shakes the trunk a little)
  EXPECT_LT(world.sensors(0).acc.norm(), 0.3);
}

TEST(PhysicsSensors, GyroMeasuresTheTurnAboutTrunkAxes) {
  PhysicsWorld world(ONE_ROBOT);
  // a limp robot at a heading of 2 rad topples; compare the gyro with the turn between two cycles
  world.place_robot(0, 0, 0, 2.0);
  Internals::data(world)->qvel[world.robots[0].root_dof + 3] = 0.5;  // a push about the trunk x axis
  int compared = 0;
  RobotSensors before = world.sensors(0);
  for (int i = 0; i < cycles(1.5); ++i) {
    world.step_cycle();
    const RobotSensors after = world.sensors(0);
    // turn in the trunk frame: R_rel = R_WT(before)^T R_WT(after); mean rate = log(R_rel) / cycle
    const Eigen::AngleAxisd turn(rotation(before.torso_quat).transpose() * rotation(after.torso_quat));
    const Eigen::Vector3d rate = turn.axis() * turn.angle() / PhysicsWorld::CYCLE;
    const Eigen::Vector3d gyro = (before.gyro + after.gyro) / 2;
    if (after.torso_pos.z() > 0.45 && gyro.norm() > 0.35) {
      ++compared;
      // the mean of two readings stands for the mean rate of a cycle; a gyro in the field frame would be
      // off by the heading of 2 rad, far beyond this tolerance
      EXPECT_LT((gyro - rate).norm(), 0.25 * rate.norm())
          << "gyro " << gyro.transpose() << " turn " << rate.transpose();
    }
    before = after;
  }
  EXPECT_GT(compared, 5);
}

TEST(PhysicsSensors, CameraAndMarkersSitOnTheHeadChainAndFeet) {
  PhysicsWorld world(ONE_ROBOT);
  std::array<double, JOINT_COUNT> angles = t1::DEFAULT_POSE;
  angles[HEAD_YAW] = 0.5;
  world.place_robot(0, 1, -1, 0.3, Posture::UPRIGHT, angles);
  const RobotSensors s = world.sensors(0);
  EXPECT_DOUBLE_EQ(s.joint_angle[HEAD_YAW], 0.5);
  const mjData* d = Internals::data(world);
  const int site = world.robots[0].camera_site;
  const Eigen::Vector3d p_WC = Eigen::Map<const Eigen::Vector3d>(d->site_xpos + 3 * site);
  const Eigen::Matrix3d R_WC = Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(d->site_xmat + 9 * site);
  // p_T = yaw joint (0.0625, 0, 0.243) + Rz(0.5) (0.05, 0, 0.06185 + 0.12)
  const Eigen::Vector3d p_TC(0.0625 + 0.05 * std::cos(0.5), 0.05 * std::sin(0.5), 0.243 + 0.18185);
  const Eigen::Matrix3d R_WT = rotation(s.torso_quat);
  EXPECT_LT((p_WC - (s.torso_pos + R_WT * p_TC)).norm(), 1e-9);
  // camera frame = trunk frame turned by the head yaw: heading 0.3 + 0.5 about z
  const Eigen::Matrix3d expected = Eigen::AngleAxisd(0.8, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  EXPECT_LT((R_WC - expected).norm(), 1e-9);
}

TEST(PhysicsBall, RolledBallComesToRestWithin10Seconds) {
  PhysicsWorld world(ONE_ROBOT);
  world.place_ball({-5, 4, sim::BALL_RADIUS}, {3, 0, 0});
  int cycle = 0;
  while (cycle < cycles(10) && world.ball_vel().norm() > 0.01) {
    world.step_cycle();
    ++cycle;
  }
  EXPECT_LT(world.ball_vel().norm(), 0.01);
  // it slides to 2.1 m/s (solid sphere: 3 / (1 + 2/5)), then rolling friction slows it down
  EXPECT_GT(world.ball_pos().x() - -5, 1.0);
  EXPECT_NEAR(world.ball_pos().z(), sim::BALL_RADIUS, 0.002);
}

TEST(PhysicsBall, DroppedBallBounces) {
  PhysicsWorld world(ONE_ROBOT);
  world.place_ball({3, 3, 1.0});
  bool fell = false;
  double rebound = 0;
  for (int i = 0; i < cycles(1.5); ++i) {
    world.step_cycle();
    const double v = world.ball_vel().z();
    if (v < -1) fell = true;
    if (fell && v > 0) rebound = std::max(rebound, v);
  }
  // it hits the floor at sqrt(2 g 0.89) = 4.2 m/s; a dead contact would give it back nothing
  EXPECT_GT(rebound, 1.0);
}

TEST(PhysicsScene, FourteenRobotsRunAMinuteWithoutWarnings) {
  std::vector<RobotName> ids;
  for (int team = 0; team < 2; ++team) {
    for (int number = 1; number <= 7; ++number) ids.push_back({team, number});
  }
  PhysicsWorld world(ids);
  std::mt19937 random(9);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  for (int r = 0; r < 14; ++r) {
    if (r % 2 == 0) {
      // a heap near the centre: limp robots falling on each other, lying ones among them
      world.place_robot(r, 0.4 * (r % 4) + jitter(random), 0.5 * (r / 4) + jitter(random), jitter(random) * 10,
                        r % 4 == 0 ? Posture::ON_BACK : Posture::UPRIGHT);
    } else {
      world.beam(r, -10 + 3 * r, 8 + jitter(random), jitter(random));
      hold_default_pose(world, r);
    }
  }
  world.place_ball({-1, 0.3, sim::BALL_RADIUS}, {2, 0, 0});
  for (int i = 0; i < cycles(60); ++i) world.step_cycle();  // throws on any MuJoCo warning
  EXPECT_TRUE(world.warnings().empty());
  for (int r = 0; r < 14; ++r) {
    const RobotSensors s = world.sensors(r);
    EXPECT_TRUE(s.torso_pos.allFinite() && s.torso_quat.allFinite() && s.acc.allFinite() && s.gyro.allFinite());
    for (double v : s.joint_angle) EXPECT_TRUE(std::isfinite(v));
  }
  EXPECT_TRUE(world.ball_pos().allFinite());
}

// MuJoCo's thread pool shares out the work of a step, not its arithmetic: the same state bit for bit
TEST(PhysicsScene, ThreadsGiveTheSameStepsBitForBit) {
  std::vector<RobotName> ids;
  for (int number = 1; number <= 7; ++number) ids.push_back({0, number});
  const auto play = [&](int threads) {
    PhysicsWorld world(ids);
    world.use_threads(threads);
    for (int r = 0; r < 7; ++r) {
      // close together, some limp, so that they fall on each other and on the ball
      world.beam(r, 0.5 * r, 0.3 * (r % 2), 0.4 * r);
      if (r % 2 == 0) hold_default_pose(world, r);
    }
    world.place_ball({1, 0.2, sim::BALL_RADIUS}, {1, 0, 0});
    for (int i = 0; i < cycles(2); ++i) world.step_cycle();
    return std::vector<double>(Internals::data(world)->qpos,
                               Internals::data(world)->qpos + Internals::model(world)->nq);
  };
  const std::vector<double> one = play(1);
  EXPECT_EQ(play(4), one);
  EXPECT_EQ(play(2), one);
}

TEST(PhysicsWorldFailures, NonFiniteStateFailsTheCycle) {
  PhysicsWorld world(ONE_ROBOT);
  Internals::data(world)->qvel[world.robots[0].root_dof] = std::numeric_limits<double>::quiet_NaN();
  try {
    world.step_cycle();
    FAIL() << "no failure";
  } catch (const PhysicsFailure& e) {
    EXPECT_NE(std::string(e.what()).find("bad number in qvel"), std::string::npos) << e.what();
  }
}

// a robot state read back as numbers is the state; numbers that are no state fail with what is wrong
TEST(PhysicsWorldFailures, RobotStateNumbersThatAreNoStateFail) {
  PhysicsWorld world(ONE_ROBOT);
  world.place_robot(0, 1.0, 2.0, 0.7);
  world.step_cycle();
  const RobotState state = world.robot_state(0);
  const std::array<double, RobotState::SIZE> numbers = state.flat();
  EXPECT_EQ(RobotState::from_flat(numbers).flat(), numbers);
  struct Row {
    std::size_t index;
    double value;
    const char* says;
  };
  const std::array<Row, 4> rows = {{{12, std::numeric_limits<double>::quiet_NaN(), "not finite"},
                                    {0, 0.0, "height"},
                                    {0, 2.5, "height"},
                                    {1, 2.0, "unit quaternion"}}};
  for (const Row& row : rows) {
    std::array<double, RobotState::SIZE> bad = numbers;
    bad[row.index] = row.value;
    try {
      RobotState::from_flat(bad);
      ADD_FAILURE() << "no failure for number " << row.index << " = " << row.value;
    } catch (const PhysicsFailure& e) {
      EXPECT_NE(std::string(e.what()).find(row.says), std::string::npos) << e.what();
    }
  }
}

TEST(PhysicsWorldFailures, EachThreadKeepsItsOwnWarningText) {
  // a world whose trunk speed is not a number fails its cycle with MuJoCo's warning text
  const auto fail_a_cycle = [](int dof_offset) {
    PhysicsWorld world(ONE_ROBOT);
    const int dof = world.robots[0].root_dof + dof_offset;
    Internals::data(world)->qvel[dof] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(world.step_cycle(), PhysicsFailure);
    return "DOF " + std::to_string(dof) + ".";
  };
  const std::string main_dof = fail_a_cycle(0);
  const std::string main_text = mujoco_warning_text();
  ASSERT_NE(main_text.find(main_dof), std::string::npos) << main_text;
  std::string other_before;
  std::string other_after;
  std::string other_dof;
  std::thread other([&] {
    // a text kept for the whole process would show the main thread's warning here
    other_before = mujoco_warning_text();
    other_dof = fail_a_cycle(4);
    other_after = mujoco_warning_text();
  });
  other.join();
  EXPECT_EQ(other_before, "");
  EXPECT_NE(other_after.find(other_dof), std::string::npos) << other_after;
  EXPECT_EQ(mujoco_warning_text(), main_text);
}

// A shove acts through exactly the cycles it is given, then lets go: the trunk shoved along +x goes faster along x
// than the same robot unshoved, and the force reads as set while it acts.
TEST(PhysicsPerturbations, AShoveActsThroughItsCyclesThenLetsGo) {
  constexpr int SHOVE = 5;
  const Eigen::Vector3d force(120, 0, 0);
  PhysicsWorld shoved(ONE_ROBOT), calm(ONE_ROBOT);
  for (PhysicsWorld* world : {&shoved, &calm}) {
    world->place_robot(0, 0, 0, 0);
    hold_default_pose(*world, 0);
  }
  shoved.shove_trunk(0, force, SHOVE);
  for (int k = 1; k <= SHOVE + 3; ++k) {
    shoved.step_cycle();
    calm.step_cycle();
    EXPECT_EQ(shoved.trunk_force(0), k <= SHOVE ? force : Eigen::Vector3d::Zero()) << "after cycle " << k;
  }
  EXPECT_GT(shoved.trunk_velocity(0).x() - calm.trunk_velocity(0).x(), 0.1);
  EXPECT_EQ(calm.trunk_force(0), Eigen::Vector3d::Zero());
  // a shove in place of one that still acts, and none at all
  shoved.shove_trunk(0, force, 3);
  shoved.shove_trunk(0, -force, 1);
  shoved.step_cycle();
  EXPECT_EQ(shoved.trunk_force(0), -force);
  shoved.step_cycle();
  EXPECT_EQ(shoved.trunk_force(0), Eigen::Vector3d::Zero());
}

// The trunk's velocity and turn rate as set, each without the other, in the field and the trunk frame
TEST(PhysicsPerturbations, TrunkVelocityAndTurnRateAreSetApart) {
  PhysicsWorld world(ONE_ROBOT);
  world.place_robot(0, 0, 0, 1.0);
  world.set_trunk_velocity(0, {0.3, -0.2, 0.1});
  world.set_trunk_turn_rate(0, {0.5, 0, -0.4});
  EXPECT_EQ(world.trunk_velocity(0), Eigen::Vector3d(0.3, -0.2, 0.1));
  EXPECT_EQ(world.sensors(0).gyro, Eigen::Vector3d(0.5, 0, -0.4));
  const mjData* d = Internals::data(world);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(d->qvel[world.robots[0].root_dof + k], world.trunk_velocity(0)[k]);
}

// Gliding soles keep a robot sliding along the floor that stiff soles hold in place; stiff again, they hold the
// scene's contacts
TEST(PhysicsPerturbations, GlidingSolesSlideAndStopGlidingAsTheScenesSoles) {
  const auto slid = [](bool gliding) {
    PhysicsWorld world(ONE_ROBOT);
    world.place_robot(0, 0, 0, 0);
    // stiff in the default pose, as a statue
    for (int j = 0; j < JOINT_COUNT; ++j)
      world.set_joint_command(0, j, {t1::DEFAULT_POSE[std::size_t(j)], 0, 300, 3, 0});
    for (int k = 0; k < cycles(0.5); ++k) world.step_cycle();
    const double start = world.feet(0)[0].position.x();
    world.set_soles_gliding(0, gliding);
    for (int k = 0; k < cycles(0.5); ++k) {
      world.set_trunk_velocity(0, {0.4, 0, world.trunk_velocity(0).z()});
      world.step_cycle();
    }
    return world.feet(0)[0].position.x() - start;
  };
  EXPECT_GT(slid(true), 0.15);
  EXPECT_LT(std::abs(slid(false)), 0.05);
  PhysicsWorld world(ONE_ROBOT);
  const mjModel* m = Internals::model(world);
  const std::vector<int> before(m->geom_condim, m->geom_condim + m->ngeom);
  world.set_soles_gliding(0, true);
  EXPECT_EQ(m->geom_condim[world.robots[0].left_sole_geom], 1);
  EXPECT_EQ(m->geom_condim[world.robots[0].right_sole_geom], 1);
  world.set_soles_gliding(0, false);
  EXPECT_EQ(std::vector<int>(m->geom_condim, m->geom_condim + m->ngeom), before);
}

// Standing, both soles touch the floor at its height under the foot bodies; lifted, neither touches
TEST(PhysicsContacts, FeetTouchTheFloorStandingAndNotInTheAir) {
  PhysicsWorld world(ONE_ROBOT);
  world.place_robot(0, 1, 0, 0);
  hold_default_pose(world, 0);
  for (int k = 0; k < cycles(0.5); ++k) world.step_cycle();
  const std::array<FootState, 2> standing = world.feet(0);
  for (std::size_t f = 0; f < 2; ++f) {
    EXPECT_TRUE(standing[f].touching) << "foot " << f;
    EXPECT_NEAR(standing[f].sole_height, 0.0, 0.015) << "foot " << f;  // pressed into the soft floor
    EXPECT_EQ(standing[f].position, world.body_position(0, f == 0 ? T1_FOOT_L : T1_FOOT_R)) << "foot " << f;
    EXPECT_EQ(standing[f].rotation, world.body_rotation(0, f == 0 ? T1_FOOT_L : T1_FOOT_R)) << "foot " << f;
    EXPECT_LT(standing[f].velocity.norm(), 0.05) << "foot " << f;
  }
  EXPECT_GT(standing[0].position.y() - standing[1].position.y(), 0.1);  // the left foot on the left
  RobotState high = world.robot_state(0);
  high.height = 1.5;
  world.set_robot_state(0, 1, 0, 0, high);
  world.step_cycle();
  for (const FootState& foot : world.feet(0)) {
    EXPECT_FALSE(foot.touching);
    EXPECT_GT(foot.sole_height, 0.7);
    EXPECT_LT(foot.velocity.z(), -0.1);  // falling
  }
}

// Robots touch when their shapes meet, not before and not when they stand apart: the second robot glides into the
// first one
TEST(PhysicsContacts, RobotsTouchWhenTheyMeet) {
  PhysicsWorld world(std::vector<RobotName>{{0, 1}, {0, 2}, {1, 1}});
  world.place_robot(0, 0, 0, 0);
  world.place_robot(1, 1.0, 0, std::numbers::pi);
  world.place_robot(2, 4, 0, 0);
  world.set_soles_gliding(1, true);
  int first_touch = -1;
  for (int k = 0; k < cycles(2.0) && first_touch < 0; ++k) {
    world.set_trunk_velocity(1, {-0.8, 0, world.trunk_velocity(1).z()});
    world.step_cycle();
    EXPECT_FALSE(world.touches_another_robot(2)) << "cycle " << k;
    if (world.touches_another_robot(0)) first_touch = k;
    EXPECT_EQ(world.touches_another_robot(0), world.touches_another_robot(1)) << "cycle " << k;
  }
  EXPECT_GT(first_touch, cycles(0.2));  // not before they met
}

struct BadUse {
  const char* name;
  std::function<void()> call;
  const char* message;
};

void PrintTo(const BadUse& c, std::ostream* out) { *out << c.name; }

class PhysicsWorldMisuse : public testing::TestWithParam<BadUse> {};

TEST_P(PhysicsWorldMisuse, FailsWithAMessage) {
  try {
    GetParam().call();
    FAIL() << "no failure";
  } catch (const PhysicsFailure& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, PhysicsWorldMisuse,
    testing::Values(
        BadUse{"StepNotDividingTheCycle", [] { PhysicsWorld(ONE_ROBOT, 0.003); },
               "physics step 0.003 s does not divide the cycle of 0.02 s into whole steps"},
        BadUse{"TeamTwo",
               [] {
                 PhysicsWorld(std::vector<RobotName>{{2, 1}});
               },
               "robot 0 has team 2, should be 0 or 1"},
        BadUse{"NumberZero",
               [] {
                 PhysicsWorld(std::vector<RobotName>{{0, 1}, {1, 0}});
               },
               "robot 1 has number 0, should be 1 or more"},
        BadUse{"RobotTwice",
               [] {
                 PhysicsWorld(std::vector<RobotName>{{1, 3}, {1, 3}});
               },
               "robot team 1 number 3 appears twice in the scene"},
        BadUse{"AbsentRobot",
               [] {
                 PhysicsWorld(ONE_ROBOT).robot_index({1, 1});
               },
               "no robot team 1 number 1 in the world"},
        BadUse{"RobotIndex", [] { PhysicsWorld(ONE_ROBOT).sensors(1); },
               "robot index 1, should be 0 or more and below 1"},
        BadUse{"JointIndex", [] { PhysicsWorld(ONE_ROBOT).set_joint_command(0, 23, {}); },
               "joint index 23, should be 0 to 22"},
        BadUse{"NanGain",
               [] {
                 PhysicsWorld(ONE_ROBOT).set_joint_command(0, 14, {0, 0, std::nan(""), 0, 0});
               },
               "command for joint Left_Knee_Pitch of robot team 0 number 1 holds a value that is not finite"},
        BadUse{"NoThreads", [] { PhysicsWorld(ONE_ROBOT).use_threads(0); }, "physics threads 0, should be 1 to 64"},
        BadUse{"ThreadsTwice",
               [] {
                 PhysicsWorld world(ONE_ROBOT);
                 world.use_threads(2);
                 world.use_threads(3);
               },
               "the physics threads are set once for a world"},
        BadUse{"BroughtBackNotParked", [] { PhysicsWorld(ONE_ROBOT).unpark(0, 0, 0, 0); },
               "robot team 0 number 1 brought back but not parked"},
        BadUse{"BodyIndex", [] { PhysicsWorld(ONE_ROBOT).body_position(0, 24); }, "body index 24, should be 0 to 23"},
        BadUse{"NanVelocity",
               [] {
                 PhysicsWorld(ONE_ROBOT).set_trunk_velocity(0, {0, std::nan(""), 0});
               },
               "trunk velocity (0, nan, 0) is not finite"},
        BadUse{"InfiniteTurnRate",
               [] {
                 PhysicsWorld(ONE_ROBOT).set_trunk_turn_rate(0, {HUGE_VAL, 0, 0});
               },
               "trunk turn rate (inf, 0, 0) is not finite"},
        BadUse{"NanShove",
               [] {
                 PhysicsWorld(ONE_ROBOT).shove_trunk(0, {std::nan(""), 0, 0}, 2);
               },
               "shove force (nan, 0, 0) is not finite"},
        BadUse{"ShoveOfNegativeCycles",
               [] {
                 PhysicsWorld(ONE_ROBOT).shove_trunk(0, {1, 0, 0}, -1);
               },
               "shove of -1 cycles, should be 0 or more"},
        BadUse{"FeetOfNoRobot", [] { PhysicsWorld(ONE_ROBOT).feet(2); },
               "robot index 2, should be 0 or more and below 1"}),
    [](const testing::TestParamInfo<BadUse>& row) { return std::string(row.param.name); });

}  // namespace

// A fast ball glancing off a standing robot meets it within one physics step and has left it by the end of the
// cycle, as a kicked ball leaves the foot: the touch is still seen in the cycle it happened. The referee's
// set plays and double touches rest on it.
TEST(PhysicsWorldBall, SeesATouchThatEndsWithinTheCycle) {
  struct Throw {
    double speed, y, z;  // [m/s], [m], [m]: from 1 m ahead of the robot, towards it
  };
  for (const Throw t : {Throw{10, 0.30, 0.30}, Throw{15, 0.30, 0.11}}) {
    PhysicsWorld world(ONE_ROBOT);
    world.place_robot(0, 0, 0, 0.0);
    hold_default_pose(world, 0);
    for (int i = 0; i < cycles(0.5); ++i) world.step_cycle();
    world.place_ball({1.0, t.y, t.z}, {-t.speed, 0, 0});
    int touching = 0;
    for (int k = 0; k < 20; ++k) {
      world.step_cycle();
      if (world.robots_touching_ball() == std::vector<int>{0}) ++touching;
    }
    EXPECT_EQ(touching, 1) << t.speed << " m/s";
    // it was a touch: the ball lost speed on it
    EXPECT_GT(world.ball_vel().x(), -0.75 * t.speed) << t.speed << " m/s";
  }
}

// Tests the bounds every world puts on the joint commands it takes: the command kept for one sent, and every
// world's state staying finite under the most a client can send.
#include "sim/worlds/command_bounds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>

#include "sim/worlds/kinematic_world.hpp"
#include "sim/worlds/physics_world_adapter.hpp"
#include "utils/units.hpp"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

struct CommandCase {
  const char* name;
  sim::JointCommand given;     // rad, rad/s, N·m/rad, N·m·s/rad, N·m
  sim::JointCommand expected;  // the same units
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class BoundedCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(BoundedCommand, KeepsWhatAWorldCanHold) {
  const CommandCase& c = GetParam();
  const sim::JointCommand got = sim::bounded_joint_command(c.given);
  EXPECT_EQ(got.target_position, c.expected.target_position);
  EXPECT_EQ(got.target_velocity, c.expected.target_velocity);
  EXPECT_EQ(got.kp, c.expected.kp);
  EXPECT_EQ(got.kd, c.expected.kd);
  EXPECT_EQ(got.torque, c.expected.torque);
}

constexpr double M = sim::MAX_COMMAND_VALUE;
constexpr double G = sim::MAX_GAIN;
INSTANTIATE_TEST_SUITE_P(Cases, BoundedCommand,
                         testing::Values(
                             // the walking gains and targets pass as written
                             CommandCase{
                                 "Walking", {std::numbers::pi / 6, 1, 30, 3, 0}, {std::numbers::pi / 6, 1, 30, 3, 0}},
                             CommandCase{"HeadTorque", {0, 0, 0, 2, 0.5 * 12}, {0, 0, 0, 2, 6}},
                             CommandCase{"NegativeGainsCountAsZero", {0.1, 0, -5, -1, 0}, {0.1, 0, 0, 0, 0}},
                             // a huge number of degrees converts to an infinite number of radians in the server
                             CommandCase{"InfiniteTargetsAreCut", {INF, -INF, 10, 1, INF}, {M, -M, 10, 1, M}},
                             CommandCase{"HugeGainsAreCut", {0, 0, 1e300, INF, -1e300}, {0, 0, G, G, -M}},
                             CommandCase{"NanCountsAsZero", {std::nan(""), 0, std::nan(""), 1, 0}, {0, 0, 0, 1, 0}}),
                         [](const testing::TestParamInfo<CommandCase>& row) { return std::string(row.param.name); });

// A joint command as a client writes it, (<motor> q dq kp kd tau) with q and dq in degrees, and a world to take it:
// every joint holds it for two seconds, and every reading stays finite.
struct HugeCommandCase {
  const char* name;
  double q, dq, kp, kd, tau;  // deg, deg/s, N·m/rad, N·m·s/rad, N·m
};

void PrintTo(const HugeCommandCase& c, std::ostream* out) { *out << c.name; }

struct WorldKind {
  const char* name;
  std::function<std::unique_ptr<sim::World>()> make;
};

class HugeCommand : public testing::TestWithParam<std::tuple<WorldKind, HugeCommandCase>> {};

TEST_P(HugeCommand, LeavesEveryReadingFinite) {
  const auto& [kind, c] = GetParam();
  const std::unique_ptr<sim::World> world = kind.make();
  const sim::RobotId robot = world->add_robot({0, 0, 0});
  const sim::JointCommand command{deg_to_rad(c.q), deg_to_rad(c.dq), c.kp, c.kd, c.tau};
  for (int j = 0; j < sim::JOINT_COUNT; ++j) world->command_joint(robot, j, command);
  for (int k = 0; k < 100; ++k) {
    world->step(0.02);
    const sim::RobotSensors s = world->sensors(robot);
    for (std::size_t j = 0; j < sim::JOINT_COUNT; ++j) {
      ASSERT_TRUE(std::isfinite(s.joint_angle[j])) << "cycle " << k << " joint " << j;
      ASSERT_TRUE(std::isfinite(s.joint_speed[j])) << "cycle " << k << " joint " << j;
    }
    ASSERT_TRUE(s.torso_pos.allFinite() && s.torso_quat.allFinite() && s.gyro.allFinite() && s.acc.allFinite())
        << "cycle " << k;
  }
  EXPECT_TRUE(world->ball_position().allFinite());
}

constexpr double HUGE = 1e308;
INSTANTIATE_TEST_SUITE_P(
    Cases, HugeCommand,
    testing::Combine(testing::Values(WorldKind{"Kinematic", [] { return std::make_unique<sim::KinematicWorld>(); }},
                                     WorldKind{"Physics", [] { return std::make_unique<sim::PhysicsWorldAdapter>(); }}),
                     testing::Values(HugeCommandCase{"HugeTorque", 0, 0, 0, 0, HUGE},
                                     HugeCommandCase{"HugeNegativeTorque", 0, 0, 0, 0, -HUGE},
                                     HugeCommandCase{"HugeTarget", HUGE, 0, 1, 0, 0},
                                     HugeCommandCase{"HugeTargetSpeed", 0, HUGE, 0, 1, 0},
                                     HugeCommandCase{"HugeGains", 10, 0, HUGE, HUGE, 0},
                                     HugeCommandCase{"AllHuge", HUGE, HUGE, HUGE, HUGE, HUGE},
                                     HugeCommandCase{"AllHugeNegative", -HUGE, -HUGE, -HUGE, -HUGE, -HUGE})),
    [](const testing::TestParamInfo<std::tuple<WorldKind, HugeCommandCase>>& row) {
      return std::string(std::get<0>(row.param).name) + std::get<1>(row.param).name;
    });

}  // namespace

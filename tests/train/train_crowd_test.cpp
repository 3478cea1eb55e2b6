// Tests the crowds of the training environments: rows grouped into worlds of several trained robots, placed apart,
// a fall ending the fallen robot's episode only, and the lying robot in the way.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "sim/worlds/physics/physics_failure.hpp"
#include "tools/train/train_env.hpp"

namespace {

// the batch's output arrays for n rows
struct Batch {
  explicit Batch(int n)
      : obs(n * WALK_OBS_SIZE),
        privileged(n * TRAIN_PRIVILEGED_SIZE),
        info(n * TRAIN_INFO_SIZE),
        terminal_obs(n * WALK_OBS_SIZE),
        terminal_privileged(n * TRAIN_PRIVILEGED_SIZE),
        actions(n * WALK_ACTION_SIZE),
        done(n),
        truncated(n) {}
  void step(TrainEnvs& envs) {
    envs.step(actions.data(), obs.data(), privileged.data(), info.data(), terminal_obs.data(),
              terminal_privileged.data(), done.data(), truncated.data());
  }
  std::vector<float> obs, privileged, info, terminal_obs, terminal_privileged, actions;
  std::vector<std::uint8_t> done, truncated;
};

struct GroupCase {
  const char* name;
  int rows;
  std::array<double, 4> shares;
  std::vector<int> sizes;  // the worlds' trained robots, in order
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class CrowdGrouping : public ::testing::TestWithParam<GroupCase> {};

// every row in exactly one world; the worlds of each size in turn, rounded down, the rest alone
TEST_P(CrowdGrouping, RowsGoToWorldsOfTheSizesByTheirShares) {
  const GroupCase& c = GetParam();
  TrainEnvs envs(c.rows, 2, 3);
  envs.set_crowds(c.shares);
  std::vector<int> sizes;
  for (const auto& env : envs.envs) sizes.push_back(static_cast<int>(env->robots.size()));
  EXPECT_EQ(sizes, c.sizes);
  ASSERT_EQ(envs.count(), c.rows);
  std::set<std::pair<int, int>> seen;
  for (int i = 0; i < envs.count(); ++i) seen.insert(envs.row(i));
  EXPECT_EQ(static_cast<int>(seen.size()), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Shares, CrowdGrouping,
                         ::testing::Values(
                             // 10 × 1/2 = 5 rows in twos: 2 worlds; 10 × 1/2 = 5 in fours: 1 world; 2 left alone
                             GroupCase{"TwosAndFours", 10, {0, 1, 0, 1}, {2, 2, 4, 1, 1}},
                             GroupCase{"AllAlone", 3, {1, 0, 0, 0}, {1, 1, 1}},
                             // 7 rows in threes: 2 worlds, one left
                             GroupCase{"ThreesWithARest", 7, {0, 0, 1, 0}, {3, 3, 1}},
                             // 3 rows cannot make a world of four
                             GroupCase{"TooFewForAFour", 3, {0, 0, 0, 1}, {1, 1, 1}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TrainCrowd, SharesThatAreNoWeightsFail) {
  TrainEnvs envs(4, 1, 3);
  EXPECT_THROW(envs.set_crowds({0, 0, 0, 0}), sim::PhysicsFailure);
  EXPECT_THROW(envs.set_crowds({1, -1, 0, 0}), sim::PhysicsFailure);
}

// the robots of a crowd, the lying one too, start at least 0.8 m apart, near the meeting point
TEST(TrainCrowd, RobotsStartApart) {
  TrainEnvs envs(8, 2, 9);
  envs.config.lying_share = 1.0;
  envs.set_crowds({0, 0, 0, 1});
  Batch batch(8);
  for (int episode = 0; episode < 5; ++episode) {
    envs.reset(batch.obs.data(), batch.privileged.data());
    for (const auto& env : envs.envs) {
      ASSERT_TRUE(env->lying);
      const int n = static_cast<int>(env->world.robots.size());
      ASSERT_EQ(n, 5);
      for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
          EXPECT_GE((env->world.sensors(a).torso_pos - env->world.sensors(b).torso_pos).head<2>().norm(), 0.8 - 1e-9)
              << "robots " << a << " and " << b << ", episode " << episode;
      for (const TrainRobot& robot : env->robots)
        EXPECT_LE((env->world.sensors(robot.index).torso_pos.head<2>() - env->meeting_point).norm(),
                  envs.config.crowd_radius + 1e-9);
    }
  }
}

// a fall ends the fallen robot's episode only: the others go on counting their steps
TEST(TrainCrowd, AFallEndsOnlyTheFallenRobotsEpisode) {
  TrainEnvs envs(3, 1, 4);
  envs.set_crowds({0, 0, 1, 0});
  envs.config.fixed_commands = true;
  Batch batch(3);
  envs.reset(batch.obs.data(), batch.privileged.data());
  for (int k = 0; k < 10; ++k) batch.step(envs);
  TrainEnv& env = *envs.envs[0];
  // robot 1 laid on its back where it stands
  const Eigen::Vector3d p = env.world.sensors(1).torso_pos;
  env.world.place_robot(1, p.x(), p.y(), 0.0, sim::Posture::ON_BACK);
  batch.step(envs);
  EXPECT_EQ(batch.done, (std::vector<std::uint8_t>{0, 1, 0}));
  EXPECT_EQ(batch.info[1 * TRAIN_INFO_SIZE + TrainInfo::FALLEN], 1.0F);
  EXPECT_EQ(env.robots[0].step_count, 11);
  EXPECT_EQ(env.robots[1].step_count, 0);
  EXPECT_EQ(env.robots[2].step_count, 11);
  EXPECT_GT(env.world.sensors(1).torso_pos.z(), t1::DOWN_HEIGHT);  // standing again
}

// in a crowd, commands drawn to bring the robots together walk to points near the meeting point
TEST(TrainCrowd, TogetherCommandsWalkToPointsNearTheMeetingPoint) {
  TrainEnvs envs(4, 1, 6);
  envs.config.together_share = 1.0;
  envs.set_crowds({0, 0, 0, 1});
  Batch batch(4);
  envs.reset(batch.obs.data(), batch.privileged.data());
  const TrainEnv& env = *envs.envs[0];
  for (const TrainRobot& robot : env.robots) {
    ASSERT_TRUE(robot.target.has_value());
    // at most 4 m on and 1.5 × 0.5 m across (shoulder to shoulder), 3 m beyond (across the path)
    EXPECT_LE((robot.target->head<2>() - env.meeting_point).norm(), std::hypot(4.0, 0.75) + 1e-9);
    EXPECT_EQ(robot.command, TrainEnvs::command_to_target(env, robot.index));
  }
}

}  // namespace

// Tests the crowds of the training environments: rows grouped into worlds of several trained robots, placed apart,
// a fall ending the fallen robot's episode only, and the lying robot in the way, limp or getting up by the player's
// routines.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "sim/worlds/physics/physics_failure.hpp"
#include "tools/train/crowd_get_up.hpp"
#include "tools/train/train_env.hpp"
#include "utils/errors.hpp"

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

// the player's keyframe files of the get-up in the source tree
DataFiles get_up_files() {
  const std::filesystem::path keyframes = std::filesystem::path(PLAYER_SOURCE_DIR) / "skills/keyframe";
  return DataFiles{{},
                   keyframes / "poses/neutral/neutral.yaml",
                   keyframes / "get_up/get_up_front.yaml",
                   keyframes / "get_up/get_up_back.yaml"};
}

struct GetUpCase {
  const char* name;
  sim::Posture posture;
  bool laid_again;  // laid down anew 2 s into the routine, which must start again from its beginning
};

void PrintTo(const GetUpCase& c, std::ostream* os) { *os << c.name; }

class LyingGetUp : public ::testing::TestWithParam<GetUpCase> {};

// the lying robot of a crowd, laid down away from the others, gets up by the player's routines within 15 s of its
// last lying down (a side first rolls onto the back or front) and stands 1 s later; limp, it stays down
TEST_P(LyingGetUp, TheLyingRobotGetsUpByThePlayersRoutines) {
  const GetUpCase& c = GetParam();
  for (const bool routines : {true, false}) {
    TrainEnvs envs(2, 1, 5);
    envs.config.lying_share = 1.0;
    envs.config.lying_min = envs.config.lying_max = 100.0;  // not laid down again by the environments
    envs.config.fixed_commands = true;
    envs.set_crowds({0, 1, 0, 0});
    if (routines) envs.set_lying_get_up(get_up_files());
    Batch batch(2);
    envs.reset(batch.obs.data(), batch.privileged.data());
    TrainEnv& env = *envs.envs[0];
    ASSERT_EQ(env.get_up != nullptr, routines);
    const int other = env.other();
    const auto lay = [&] {
      env.world.place_robot(other, env.meeting_point.x() + 5.0, env.meeting_point.y(), 0.5, c.posture);
      if (env.get_up) env.get_up->laid_down(env.world, other);
    };
    lay();
    const int steps = static_cast<int>(std::lround((c.laid_again ? 17.0 : 15.0) / sim::PhysicsWorld::CYCLE));
    const int stand = static_cast<int>(std::lround(1.0 / sim::PhysicsWorld::CYCLE));
    int finished_at = -1;
    for (int k = 0; k < steps && (finished_at < 0 || k < finished_at + stand); ++k) {
      if (c.laid_again && k == static_cast<int>(std::lround(2.0 / sim::PhysicsWorld::CYCLE))) lay();
      batch.step(envs);
      if (finished_at < 0 && env.get_up && !env.get_up->getting_up()) finished_at = k;
    }
    const double height = env.world.sensors(other).torso_pos.z();
    if (routines) {
      EXPECT_GE(finished_at, 0) << "the routine did not finish";
      EXPECT_GT(height, t1::UP_HEIGHT) << "standing 1 s after the routine";
      EXPECT_EQ(env.get_up->finished(), 1);
    } else {
      EXPECT_LT(height, t1::DOWN_HEIGHT) << "limp, it lies";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Postures, LyingGetUp,
                         ::testing::Values(GetUpCase{"Back", sim::Posture::ON_BACK, false},
                                           GetUpCase{"Front", sim::Posture::ON_FRONT, false},
                                           GetUpCase{"LeftSide", sim::Posture::ON_LEFT_SIDE, false},
                                           GetUpCase{"RightSide", sim::Posture::ON_RIGHT_SIDE, false},
                                           GetUpCase{"FrontLaidAgainMidRoutine", sim::Posture::ON_FRONT, true}),
                         [](const ::testing::TestParamInfo<GetUpCase>& row) { return std::string(row.param.name); });

// a missing keyframe file is the player's own report, naming the file
TEST(TrainCrowd, AMissingKeyframeFileIsReported) {
  TrainEnvs envs(2, 1, 5);
  envs.config.lying_share = 1.0;
  envs.set_crowds({0, 1, 0, 0});
  DataFiles files = get_up_files();
  files.get_up_back = "no/such/get_up_back.yaml";
  try {
    envs.set_lying_get_up(files);
    FAIL() << "no failure";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("no/such/get_up_back.yaml"), std::string::npos) << e.what();
  }
}

}  // namespace

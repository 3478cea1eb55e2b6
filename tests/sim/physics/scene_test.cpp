// Tests the scene text: it loads from a file as dumped, and its contact masks keep each robot's parts apart.
#include "sim/physics/scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <mujoco/mujoco.h>
#include <unistd.h>

#include "sim/physics/physics_world.hpp"

namespace {

TEST(PhysicsSceneText, DumpedFileLoadsWithEveryRobot) {
  const std::vector<RobotId> robots = {{0, 1}, {0, 2}, {1, 1}};
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("t1_scene_test_" + std::to_string(::getpid()) + ".xml");
  write_scene_mjcf(path, robots, 0.005);
  std::array<char, 1000> error{};
  mjModel* model = mj_loadXML(path.c_str(), nullptr, error.data(), static_cast<int>(error.size()));
  std::filesystem::remove(path);
  ASSERT_NE(model, nullptr) << error.data();
  // the ball's free joint, then per robot a free joint and 23 hinges
  EXPECT_EQ(model->njnt, 1 + 3 * 24);
  EXPECT_EQ(model->nv, 6 + 3 * (6 + 23));
  EXPECT_DOUBLE_EQ(model->opt.timestep, 0.005);
  EXPECT_GE(mj_name2id(model, mjOBJ_JOINT, "t1n1_Right_Ankle_Roll"), 0);
  mj_deleteModel(model);
}

TEST(PhysicsSceneText, RobotsTouchEachOtherButNotThemselves) {
  PhysicsWorld world(std::vector<RobotId>{{0, 1}, {1, 1}});
  // face to face, 0.25 m apart, limp: they fall against each other
  world.beam(0, 0, 0, 0);
  world.beam(1, 0.25, 0, 3.1);
  const mjModel* m = world.model.get();
  int between_robots = 0;
  for (int i = 0; i < 50; ++i) {
    world.step_cycle();
    const mjData* d = world.data.get();
    for (int c = 0; c < d->ncon; ++c) {
      const int root1 = m->body_rootid[m->geom_bodyid[d->contact[c].geom1]];
      const int root2 = m->body_rootid[m->geom_bodyid[d->contact[c].geom2]];
      EXPECT_NE(root1, root2) << "contact within one robot, body " << root1;
      if (root1 != 0 && root2 != 0) ++between_robots;
    }
  }
  EXPECT_GT(between_robots, 0);
}

TEST(PhysicsSceneText, BallStopsAtTheBackOfTheGoal) {
  PhysicsWorld world(std::vector<RobotId>{});
  // rolled into the right goal at 6 m/s: crosses the line between the posts and stays inside
  world.place_ball({FIELD_HALF_LENGTH - 2, 0.5, BALL_RADIUS}, {6, 0, 0});
  double farthest = 0;
  for (int i = 0; i < 150; ++i) {
    world.step_cycle();
    farthest = std::max(farthest, world.ball_pos().x());
  }
  EXPECT_GT(farthest, FIELD_HALF_LENGTH + BALL_RADIUS);
  EXPECT_LT(farthest, FIELD_HALF_LENGTH + GOAL_DEPTH);
}

}  // namespace

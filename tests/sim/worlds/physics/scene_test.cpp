// Tests the scene: it loads from a file as dumped, its robots touch themselves only where the rules allow,
// and its goals stop the ball.
#include "sim/worlds/physics/scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <mujoco/mujoco.h>
#include <unistd.h>

#include "represetations/joints.hpp"
#include "sim/field/field.hpp"
#include "sim/worlds/physics/physics_world.hpp"
#include "tests/sim/worlds/physics/physics_world_internals.hpp"

namespace {

using Internals = sim::PhysicsWorldInternals;

using namespace JointsList;
using namespace sim;

TEST(PhysicsSceneText, DumpedFileLoadsWithEveryRobot) {
  const std::vector<RobotName> robots = {{0, 1}, {0, 2}, {1, 1}};
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("t1_scene_test_" + std::to_string(::getpid()) + ".xml");
  write_scene_mjcf(path, robots, 0.005);
  std::array<char, 1000> error{};
  mjModel* model = mj_loadXML(path.c_str(), nullptr, error.data(), static_cast<int>(error.size()));
  std::filesystem::remove(path);
  ASSERT_NE(model, nullptr) << error.data();
  // the ball's free joint, then per robot a free joint and 23 hinges with three actuators each
  EXPECT_EQ(model->njnt, 1 + 3 * 24);
  EXPECT_EQ(model->nv, 6 + 3 * (6 + 23));
  EXPECT_EQ(model->nu, 3 * 23 * 3);
  EXPECT_DOUBLE_EQ(model->opt.timestep, 0.005);
  EXPECT_DOUBLE_EQ(model->opt.density, 1.2);
  EXPECT_DOUBLE_EQ(model->opt.viscosity, 2e-5);
  EXPECT_EQ(model->opt.integrator, mjINT_EULER);
  EXPECT_EQ(model->opt.solver, mjSOL_NEWTON);
  EXPECT_GE(mj_name2id(model, mjOBJ_JOINT, "t1n1_Right_Ankle_Roll"), 0);
  mj_deleteModel(model);
}

// a pose of one robot, and two of its bodies whose shapes overlap in it
struct SelfTouchCase {
  const char* name;
  std::vector<std::pair<int, double>> angles;  // joints moved from the default pose [rad]
  const char* body1;
  const char* body2;
  bool collide;  // whether MuJoCo reports their contact
};

void PrintTo(const SelfTouchCase& c, std::ostream* out) { *out << c.name; }

class SelfCollision : public testing::TestWithParam<SelfTouchCase> {};

TEST_P(SelfCollision, OnlyThePairsTheRulesAllowTouch) {
  const SelfTouchCase& c = GetParam();
  PhysicsWorld world(std::vector<RobotName>{{0, 1}});
  std::array<double, JOINT_COUNT> angles = t1::DEFAULT_POSE;
  for (const auto& [joint, angle] : c.angles) angles[static_cast<std::size_t>(joint)] = angle;
  world.place_robot(0, 0, 0, 0, Posture::UPRIGHT, angles);
  // the contacts of this state, as the next physics step finds them
  mj_forward(Internals::model(world), Internals::data(world));
  const mjModel* m = Internals::model(world);
  const mjData* d = Internals::data(world);
  const int b1 = mj_name2id(m, mjOBJ_BODY, (std::string("t0n1_") + c.body1).c_str());
  const int b2 = mj_name2id(m, mjOBJ_BODY, (std::string("t0n1_") + c.body2).c_str());
  ASSERT_GE(b1, 0);
  ASSERT_GE(b2, 0);
  // the shapes overlap in this pose (negative distance), so only the rules decide
  const auto geom_of = [&](int body) {
    return static_cast<int>(std::find(m->geom_bodyid, m->geom_bodyid + m->ngeom, body) - m->geom_bodyid);
  };
  std::array<mjtNum, 6> fromto{};
  EXPECT_LT(mj_geomDistance(m, d, geom_of(b1), geom_of(b2), 1.0, fromto.data()), 0);
  bool contact = false;
  for (int i = 0; i < d->ncon; ++i) {
    const int g1 = m->geom_bodyid[d->contact[i].geom1];
    const int g2 = m->geom_bodyid[d->contact[i].geom2];
    contact = contact || (g1 == b1 && g2 == b2) || (g1 == b2 && g2 == b1);
  }
  EXPECT_EQ(contact, c.collide);
}

INSTANTIATE_TEST_SUITE_P(
    Poses, SelfCollision,
    testing::Values(
        // the left hip roll at -0.2 and the right at +0.2 swing the feet 2 × 0.08 m inwards: 0.112 m apart before
        SelfTouchCase{
            "FeetOfBothLegs", {{LEFT_HIP_ROLL, -0.2}, {RIGHT_HIP_ROLL, 0.2}}, "left_foot", "right_foot", true},
        // thigh and shank overlap at the knee in every pose
        // thigh and shank overlap with the knee bent fully
        SelfTouchCase{"ThighAndShank", {{LEFT_KNEE_PITCH, 2.34}}, "Hip_Roll_L", "Shank_L", false},
        // parent and child: the upper arm and the forearm with the elbow bent fully
        SelfTouchCase{"UpperArmAndForearm", {{LEFT_ELBOW_YAW, -2.44}}, "AL3", "left_hand", false}),
    [](const testing::TestParamInfo<SelfTouchCase>& row) { return std::string(row.param.name); });

TEST(PhysicsSceneText, RobotsTouchEachOther) {
  PhysicsWorld world(std::vector<RobotName>{{0, 1}, {1, 1}});
  // face to face, 0.25 m apart, at MuJoCo's default gains: they fall against each other
  world.beam(0, 0, 0, 0);
  world.beam(1, 0.25, 0, 3.1);
  const mjModel* m = Internals::model(world);
  const int trunk0 = world.robots[0].trunk_body;
  const int trunk1 = world.robots[1].trunk_body;
  int between_robots = 0;
  for (int i = 0; i < 50; ++i) {
    world.step_cycle();
    const mjData* d = Internals::data(world);
    for (int c = 0; c < d->ncon; ++c) {
      const int root1 = m->body_rootid[m->geom_bodyid[d->contact[c].geom1]];
      const int root2 = m->body_rootid[m->geom_bodyid[d->contact[c].geom2]];
      if ((root1 == trunk0 && root2 == trunk1) || (root1 == trunk1 && root2 == trunk0)) ++between_robots;
    }
  }
  EXPECT_GT(between_robots, 0);
}

// the ball shot at a part of the right goal, and how far along its shot it may come
struct GoalShot {
  const char* name;
  Eigen::Vector3d from;   // [m]
  Eigen::Vector3d speed;  // [m/s]
  double reach;           // the ball's centre stays short of this distance from `from` along `speed` [m]
};

void PrintTo(const GoalShot& c, std::ostream* out) { *out << c.name; }

class GoalStopsTheBall : public testing::TestWithParam<GoalShot> {};

TEST_P(GoalStopsTheBall, BallComesNoFartherThanThePartItHits) {
  const GoalShot& c = GetParam();
  PhysicsWorld world(std::vector<RobotName>{});
  world.place_ball(c.from, c.speed);
  const Eigen::Vector3d direction = c.speed.normalized();
  double farthest = 0;
  for (int i = 0; i < 100; ++i) {
    world.step_cycle();
    farthest = std::max(farthest, (world.ball_pos() - c.from).dot(direction));
  }
  EXPECT_LT(farthest, c.reach);
  // it did come close: within the ball's radius and its bouncy contact's give (about 7 cm at 8 m/s)
  EXPECT_GT(farthest, c.reach - BALL_RADIUS - 0.1);
}

constexpr double L = GOAL_LINE_X;
constexpr double W = GOAL_HALF_WIDTH;
INSTANTIATE_TEST_SUITE_P(
    Shots, GoalStopsTheBall,
    testing::Values(
        // rolled between the posts from 2 m before the line: the back of the net 1 m behind the line stops it
        GoalShot{"IntoTheBackOfTheNet", {L - 2, 0.5, BALL_RADIUS}, {8, 0, 0}, 2 + GOAL_DEPTH},
        // straight at a post: its centre never passes the post's axis on the goal line
        GoalShot{"AtAPost", {L - 2, W, BALL_RADIUS}, {8, 0, 0}, 2},
        // from beside the goal into the side of the net: it stays outside
        GoalShot{"IntoTheSideNet", {L + 0.5, W + 1.5, BALL_RADIUS}, {0, -8, 0}, 1.5},
        // dropped onto the top of the net from 3 m: it stays above the crossbar's height
        GoalShot{"OntoTheNetsTop", {L + 0.5, 0, 3}, {0, 0, -5}, 3 - GOAL_HEIGHT}),
    [](const testing::TestParamInfo<GoalShot>& row) { return std::string(row.param.name); });

}  // namespace

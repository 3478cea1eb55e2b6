// Tests what records and pictures show of a game: the robots in order with their fallen flag, and the
// heading drawn for upright and lying torsos.
#include "sim/record/game_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <Eigen/Geometry>

#include "sim/game/robot_markers.hpp"
#include "sim/worlds/kinematic_world.hpp"

namespace {

using std::numbers::pi;

// rotation (w, x, y, z) by angle a about a unit axis
Eigen::Vector4d quat(double a, const Eigen::Vector3d& axis) {
  const Eigen::Vector3d v = std::sin(a / 2) * axis;
  return {std::cos(a / 2), v.x(), v.y(), v.z()};
}

// Hamilton product of (w, x, y, z) quaternions
Eigen::Vector4d times(const Eigen::Vector4d& a, const Eigen::Vector4d& b) {
  const Eigen::Quaterniond q = Eigen::Quaterniond(a[0], a[1], a[2], a[3]) * Eigen::Quaterniond(b[0], b[1], b[2], b[3]);
  return {q.w(), q.x(), q.y(), q.z()};
}

struct HeadingCase {
  const char* name;
  Eigen::Vector4d quat;
  double heading;  // [rad]
};

void PrintTo(const HeadingCase& c, std::ostream* out) { *out << c.name; }

class TorsoHeading : public testing::TestWithParam<HeadingCase> {};

TEST_P(TorsoHeading, PointsAlongTheTorsoOrTowardsTheHead) {
  // compare as directions: headings pi and -pi are the same
  EXPECT_NEAR(std::remainder(sim::torso_heading(GetParam().quat) - GetParam().heading, 2 * pi), 0, 1e-9);
}

const Eigen::Vector3d Z = Eigen::Vector3d::UnitZ();
const Eigen::Vector3d Y = Eigen::Vector3d::UnitY();
INSTANTIATE_TEST_SUITE_P(Cases, TorsoHeading,
                         testing::Values(HeadingCase{"Upright", quat(0.7, Z), 0.7},
                                         // leaning forward by 0.5 rad: the x axis still points along the heading
                                         HeadingCase{"LeaningForward", times(quat(-2.0, Z), quat(0.5, Y)), -2.0},
                                         // on the back (turned by -pi/2 about y) the head lies behind the feet
                                         HeadingCase{"OnItsBack", times(quat(0.7, Z), quat(-pi / 2, Y)), 0.7 - pi},
                                         HeadingCase{"OnItsFront", times(quat(0.7, Z), quat(pi / 2, Y)), 0.7}),
                         [](const testing::TestParamInfo<HeadingCase>& row) { return std::string(row.param.name); });

TEST(GameView, ListsTheLeftTeamFirstByNumberWithTheGameState) {
  sim::KinematicWorld world;
  sim::Referee referee(sim::RefereeTimes{});
  referee.goals_right = 2;
  const std::vector<std::string> teams{"Tavrelings", "Others"};
  sim::ServerSummary summary;
  summary.cycles = 150;
  sim::GameStatus game{summary, referee, world, teams, {}};
  const auto add = [&](std::string_view team, int number, sim::Side side, sim::Pose2d pose) {
    game.players.push_back({static_cast<long>(game.players.size()), team, number, side, world.add_robot(pose), "idle"});
  };
  add("Others", 2, sim::Side::RIGHT, {5, 1, pi});
  add("Tavrelings", 7, sim::Side::LEFT, {-3, 0, 0});
  add("Tavrelings", 1, sim::Side::LEFT, {-27, 0, 0.5});
  world.place_ball({1, 2, sim::BALL_RADIUS});

  const sim::GameView view = sim::game_view(game);
  // 150 cycles of 0.02 s
  EXPECT_NEAR(view.time, 3.0, 1e-12);
  EXPECT_EQ(view.playmode, "BeforeKickOff");
  EXPECT_EQ(view.goals_left, 0);
  EXPECT_EQ(view.goals_right, 2);
  EXPECT_EQ(view.team_left, "Tavrelings");
  EXPECT_EQ(view.team_right, "Others");
  EXPECT_EQ(view.ball, Eigen::Vector3d(1, 2, sim::BALL_RADIUS));
  ASSERT_EQ(view.robots.size(), 3u);
  EXPECT_EQ(view.robots[0].number, 1);
  EXPECT_EQ(view.robots[1].number, 7);
  EXPECT_EQ(view.robots[2].team, "Others");
  EXPECT_EQ(view.robots[0].pos, Eigen::Vector3d(-27, 0, sim::KinematicWorld::TORSO_HEIGHT));
  EXPECT_NEAR(view.robots[2].quat[3], 1, 1e-12);
  EXPECT_FALSE(view.robots[0].fallen);
}

}  // namespace

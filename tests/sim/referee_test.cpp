// Tests the referee: kick-off timing on the game clock, goals between the posts, and the kick-off after a goal.
#include "sim/referee.hpp"

#include <gtest/gtest.h>

#include "sim/kinematic_world.hpp"

namespace {

using Eigen::Vector3d;

// run the referee from cycle `from` until the play mode changes or `until` cycles have passed;
// returns the cycle after which it changed, or -1
long cycles_until_change(sim::Referee& referee, sim::World& world, long from, long until) {
  const std::string mode = referee.playmode;
  for (long k = from + 1; k <= until; ++k) {
    referee.update(static_cast<double>(k) * 0.02, world);
    if (referee.playmode != mode) return k;
  }
  return -1;
}

TEST(Referee, KicksOffAfterTheKickoffTime) {
  sim::KinematicWorld world;
  sim::Referee referee(3.0, 2.0);
  EXPECT_EQ(referee.playmode, "BeforeKickOff");
  // 3 s at 0.02 s per cycle: PlayOn after cycle 150
  EXPECT_EQ(cycles_until_change(referee, world, 0, 1000), 150);
  EXPECT_EQ(referee.playmode, "PlayOn");
}

TEST(Referee, BallInGoalBeforeKickOffIsNoGoal) {
  sim::KinematicWorld world;
  world.place_ball({28.5, 0.0, 0.11});
  sim::Referee referee(3.0, 2.0);
  referee.update(1.0, world);
  EXPECT_EQ(referee.playmode, "BeforeKickOff");
  EXPECT_EQ(referee.goals_left, 0);
}

struct GoalCase {
  const char* name;
  Vector3d ball;
  const char* playmode;  // after the first update in PlayOn
  int goals_left;
  int goals_right;
};

class Goal : public ::testing::TestWithParam<GoalCase> {};

// Goal lines at x = +-27.5, posts at y = +-1.83, crossbar at 1.83 m, ball radius 0.11 m: the whole ball must be over.
TEST_P(Goal, CountsOnlyTheWholeBallBetweenThePosts) {
  const GoalCase& c = GetParam();
  sim::KinematicWorld world;
  sim::Referee referee(0.0, 1.0);
  world.place_ball(c.ball);
  const auto changes = referee.update(0.02, world);
  EXPECT_EQ(referee.playmode, c.playmode);
  EXPECT_EQ(referee.goals_left, c.goals_left);
  EXPECT_EQ(referee.goals_right, c.goals_right);
  // the kick-off and a goal in the same update are two changes, in order
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.front().to, "PlayOn");
  EXPECT_EQ(changes.back().to, c.playmode);
}

INSTANTIATE_TEST_SUITE_P(
    Balls, Goal,
    ::testing::Values(GoalCase{"right_goal_scored_by_left", {27.7, 0.0, 0.11}, "Goal_Left", 1, 0},
                      GoalCase{"left_goal_scored_by_right", {-27.7, 1.7, 0.11}, "Goal_Right", 0, 1},
                      // centre 27.55: the ball still touches the line
                      GoalCase{"on_the_line", {27.55, 0.0, 0.11}, "PlayOn", 0, 0},
                      GoalCase{"beside_the_post", {28.5, 2.0, 0.11}, "PlayOn", 0, 0},
                      GoalCase{"over_the_crossbar", {28.5, 0.0, 2.0}, "PlayOn", 0, 0},
                      GoalCase{"in_the_field", {10.0, 0.0, 0.11}, "PlayOn", 0, 0}),
    [](const auto& row) { return row.param.name; });

TEST(Referee, AfterTheGoalPauseTheBallReturnsAndKickOffFollows) {
  sim::KinematicWorld world;
  world.place_ball({-28.5, 0.0, 0.11});
  sim::Referee referee(1.0, 2.0);
  // PlayOn after cycle 50 (1 s), and the goal in the same update
  EXPECT_EQ(cycles_until_change(referee, world, 0, 1000), 50);
  EXPECT_EQ(referee.playmode, "Goal_Right");
  // 2 s of goal pause: BeforeKickOff after cycle 150, ball on the centre spot
  EXPECT_EQ(cycles_until_change(referee, world, 50, 1000), 150);
  EXPECT_EQ(referee.playmode, "BeforeKickOff");
  EXPECT_EQ(world.ball_position(), Vector3d(0.0, 0.0, sim::BALL_RADIUS));
  // and 1 s later PlayOn again, without a new goal
  EXPECT_EQ(cycles_until_change(referee, world, 150, 1000), 200);
  EXPECT_EQ(referee.playmode, "PlayOn");
  EXPECT_EQ(referee.goals_right, 1);
}

}  // namespace

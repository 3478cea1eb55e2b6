// Tests the referee: each change of play mode, where the ball is put for set plays, the clocks and the half.
#include "sim/referee.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "sim/kinematic_world.hpp"

namespace {

using Eigen::Vector3d;
using sim::Side;

constexpr double CYCLE = 0.02;  // [s]
const std::vector<Side> NOBODY;

// run the referee cycle by cycle from cycle `from`, with nobody touching the ball, until the play mode changes
// or `until` cycles have passed; returns the cycle after which it changed, or -1
long cycles_until_change(sim::Referee& referee, sim::World& world, long from, long until) {
  const std::string mode = referee.playmode;
  for (long k = from + 1; k <= until; ++k) {
    referee.update(static_cast<double>(k) * CYCLE, world, NOBODY);
    if (referee.playmode != mode) return k;
  }
  return -1;
}

TEST(Referee, KicksOffAfterBeforeKickOffWithThePlayTimeStillUntilThen) {
  sim::KinematicWorld world;
  world.place_ball({2.0, 1.0, 0.11});
  sim::Referee referee({3.0, 3.0, 15.0, 300.0});
  EXPECT_EQ(referee.playmode, "BeforeKickOff");
  // 3 s at 0.02 s per cycle: the kick-off after cycle 150, the ball left where it lies
  EXPECT_EQ(cycles_until_change(referee, world, 0, 1000), 150);
  EXPECT_EQ(referee.playmode, "KickOff_Left");
  EXPECT_EQ(referee.play_time, 0.0);
  EXPECT_EQ(world.ball_position(), Vector3d(2.0, 1.0, 0.11));
  // untouched, the kick-off lasts 15 s, and the play time runs meanwhile
  EXPECT_EQ(cycles_until_change(referee, world, 150, 2000), 900);
  EXPECT_EQ(referee.playmode, "PlayOn");
  EXPECT_NEAR(referee.play_time, 15.0, 1e-9);
}

TEST(Referee, EndsTheGameWhenTheHalfIsOver) {
  sim::KinematicWorld world;
  sim::Referee referee({1.0, 3.0, 15.0, 4.0});
  // 1 s before the kick-off, then 4 s of play time: GameOver after cycle 250, and for good
  EXPECT_EQ(cycles_until_change(referee, world, 0, 1000), 50);
  EXPECT_EQ(cycles_until_change(referee, world, 50, 1000), 250);
  EXPECT_EQ(referee.playmode, "GameOver");
  EXPECT_TRUE(referee.game_over());
  const double at_the_end = referee.play_time;
  world.place_ball({27.7, 0.0, 0.11});
  EXPECT_EQ(cycles_until_change(referee, world, 250, 400), -1);
  EXPECT_EQ(referee.play_time, at_the_end);
  EXPECT_EQ(referee.goals_left, 0);
}

struct TransitionCase {
  const char* name;
  const char* from;                 // play mode before the update
  Vector3d ball;                    // where the ball lies at the update
  std::optional<Side> last_touch;   // the team that touched it before
  std::vector<Side> touching;       // robots touching it in the cycle of the update
  const char* to;                   // play mode after the update
  Vector3d ball_after;              // where the ball lies then
  int goals_left = 0;
  int goals_right = 0;
};

class Transition : public ::testing::TestWithParam<TransitionCase> {};

// One update, 1 s into the play mode, with the rows' ball and touches.
TEST_P(Transition, ChangesThePlayModeAndPlacesTheBall) {
  const TransitionCase& c = GetParam();
  sim::KinematicWorld world;
  sim::Referee referee({3.0, 3.0, 15.0, 300.0});
  referee.playmode = c.from;
  referee.placed_ball = {1.0, 1.0, 0.11};
  referee.last_touch = c.last_touch;
  world.place_ball(c.ball);
  referee.update(1.0, world, c.touching);
  EXPECT_EQ(referee.playmode, c.to);
  EXPECT_LT((world.ball_position() - c.ball_after).norm(), 1e-12) << world.ball_position().transpose();
  EXPECT_EQ(referee.goals_left, c.goals_left);
  EXPECT_EQ(referee.goals_right, c.goals_right);
}

const Vector3d PLACED{1.0, 1.0, 0.11};
INSTANTIATE_TEST_SUITE_P(
    Rules, Transition,
    ::testing::Values(
        // a set play ends with a touch (of either team) or once the ball has left its place
        TransitionCase{"kick_off_touched", "KickOff_Left", PLACED, {}, {Side::RIGHT}, "PlayOn", PLACED},
        TransitionCase{"kick_off_ball_moved", "KickOff_Right", {1.0, 1.2, 0.11}, {}, {}, "PlayOn", {1.0, 1.2, 0.11}},
        TransitionCase{"kick_off_waits", "KickOff_Left", {1.0, 1.04, 0.11}, {}, {}, "KickOff_Left", {1.0, 1.04, 0.11}},
        TransitionCase{"kick_in_touched", "KickIn_Right", PLACED, Side::LEFT, {Side::RIGHT}, "PlayOn", PLACED},
        TransitionCase{"goal_kick_touched", "goal_kick_left", PLACED, {}, {Side::LEFT}, "PlayOn", PLACED},
        TransitionCase{"corner_kick_touched", "corner_kick_right", PLACED, {}, {Side::RIGHT}, "PlayOn", PLACED},
        // goal lines at x = +-27.5, posts at y = +-1.83, crossbar at 1.83 m, ball radius 0.11 m: the whole ball over
        TransitionCase{"goal_in_the_right_goal", "PlayOn", {27.7, 0.0, 0.11}, {}, {}, "Goal_Left", {27.7, 0.0, 0.11}, 1, 0},
        TransitionCase{"goal_in_the_left_goal", "PlayOn", {-27.7, 1.7, 0.11}, {}, {}, "Goal_Right", {-27.7, 1.7, 0.11}, 0, 1},
        TransitionCase{"on_the_goal_line", "PlayOn", {27.55, 0.0, 0.11}, {}, {}, "PlayOn", {27.55, 0.0, 0.11}},
        // a touch in the kick-off's last cycle and the goal in the same update: both count
        TransitionCase{"kick_off_straight_in", "KickOff_Left", {27.7, 0.0, 0.11}, {}, {Side::LEFT}, "Goal_Left", {27.7, 0.0, 0.11}, 1, 0},
        // over a side line: a kick-in for the other team on the line where the ball left
        TransitionCase{"out_left_touched", "PlayOn", {5.0, 18.2, 0.11}, Side::LEFT, {}, "KickIn_Right", {5.0, 18.0, 0.11}},
        TransitionCase{"out_right_touched", "PlayOn", {-3.0, -18.3, 0.11}, Side::RIGHT, {}, "KickIn_Left", {-3.0, -18.0, 0.11}},
        TransitionCase{"out_untouched_in_the_right_half", "PlayOn", {3.0, -18.3, 0.11}, {}, {}, "KickIn_Right", {3.0, -18.0, 0.11}},
        TransitionCase{"out_beyond_a_corner", "PlayOn", {28.0, -18.3, 0.11}, Side::LEFT, {}, "KickIn_Right", {27.5, -18.0, 0.11}},
        TransitionCase{"on_the_side_line", "PlayOn", {5.0, 18.1, 0.11}, Side::LEFT, {}, "PlayOn", {5.0, 18.1, 0.11}},
        // over a goal line beside the goal or above it: the attackers last give a goal kick (ball in the
        // goalie area, 2 m before the goal), the defenders last a corner kick at that corner
        TransitionCase{"right_goal_line_by_attacker", "PlayOn", {28.0, 5.0, 0.11}, Side::LEFT, {}, "goal_kick_right", {25.5, 0.0, 0.11}},
        TransitionCase{"right_goal_line_by_defender", "PlayOn", {28.0, 5.0, 0.11}, Side::RIGHT, {}, "corner_kick_left", {27.5, 18.0, 0.11}},
        TransitionCase{"left_goal_line_by_defender", "PlayOn", {-28.0, -5.0, 0.11}, Side::LEFT, {}, "corner_kick_right", {-27.5, -18.0, 0.11}},
        TransitionCase{"left_goal_line_untouched", "PlayOn", {-28.0, 3.0, 0.11}, {}, {}, "goal_kick_left", {-25.5, 0.0, 0.11}},
        TransitionCase{"over_the_crossbar", "PlayOn", {28.5, 0.0, 2.0}, Side::LEFT, {}, "goal_kick_right", {25.5, 0.0, 0.11}},
        // the touch of this cycle decides
        TransitionCase{"touched_on_the_way_out", "PlayOn", {28.0, -5.0, 0.11}, Side::LEFT, {Side::RIGHT}, "corner_kick_left", {27.5, -18.0, 0.11}}),
    [](const auto& row) { return row.param.name; });

TEST(Referee, AfterAGoalTheOtherTeamKicksOffFromTheCentreSpot) {
  struct Case {
    const char* goal;
    const char* kick_off;
  };
  for (const Case& c : {Case{"Goal_Left", "KickOff_Right"}, Case{"Goal_Right", "KickOff_Left"}}) {
    sim::KinematicWorld world;
    world.place_ball({-28.5, 0.0, 0.11});
    sim::Referee referee({1.0, 3.0, 15.0, 300.0});
    referee.playmode = c.goal;
    // 3 s of goal pause: the kick-off after cycle 150, ball on the centre spot
    EXPECT_EQ(cycles_until_change(referee, world, 0, 1000), 150) << c.goal;
    EXPECT_EQ(referee.playmode, c.kick_off);
    EXPECT_EQ(world.ball_position(), Vector3d(0.0, 0.0, sim::BALL_RADIUS));
    // the play time runs through the goal pause
    EXPECT_NEAR(referee.play_time, 3.0, 1e-9);
  }
}

TEST(Referee, ObeysBeamsOnlyBeforeKickOffAndAfterGoals) {
  sim::Referee referee({3.0, 3.0, 15.0, 300.0});
  for (const char* mode : {"BeforeKickOff", "Goal_Left", "Goal_Right"}) {
    referee.playmode = mode;
    EXPECT_TRUE(referee.beams_allowed()) << mode;
  }
  for (const char* mode : {"KickOff_Left", "KickOff_Right", "PlayOn", "KickIn_Left", "goal_kick_right",
                           "corner_kick_left", "GameOver"}) {
    referee.playmode = mode;
    EXPECT_FALSE(referee.beams_allowed()) << mode;
  }
}

}  // namespace

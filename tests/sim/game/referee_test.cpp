// Tests the referee: each change of play mode, where the ball is put for set plays, double touches, the clocks
// and the half, and the names of the play modes.
#include "sim/game/referee.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/worlds/kinematic_world.hpp"
#include "sim/worlds/physics_world_adapter.hpp"

namespace sim {
// failures name the play mode
void PrintTo(PlayMode mode, std::ostream* out) { *out << play_mode_name(mode); }
}  // namespace sim

namespace {

using Eigen::Vector3d;
using sim::BallTouch;
using sim::PlayMode;
using enum sim::PlayMode;
using sim::Side;

constexpr double CYCLE = 0.02;  // [s]
const std::vector<BallTouch> NOBODY;
const sim::TeamSizes FULL_TEAMS{7, 7};

// robots by team and number
constexpr BallTouch L1{Side::LEFT, 1}, L2{Side::LEFT, 2}, L3{Side::LEFT, 3}, L4{Side::LEFT, 4};
constexpr BallTouch R1{Side::RIGHT, 1}, R2{Side::RIGHT, 2}, R3{Side::RIGHT, 3};

// run the referee cycle by cycle from cycle `from`, with nobody touching the ball, until the play mode changes
// or `until` cycles have passed; returns the cycle after which it changed, or -1
long cycles_until_change(sim::Referee& referee, sim::World& world, long from, long until) {
  const PlayMode mode = referee.playmode;
  for (long k = from + 1; k <= until; ++k) {
    referee.update(static_cast<double>(k) * CYCLE, world, NOBODY, FULL_TEAMS);
    if (referee.playmode != mode) return k;
  }
  return -1;
}

TEST(Referee, KicksOffAfterBeforeKickOffWithThePlayTimeStillUntilThen) {
  sim::KinematicWorld world;
  world.place_ball({2.0, 1.0, 0.11});
  sim::Referee referee({3.0, 3.0, 15.0, 300.0});
  EXPECT_EQ(referee.playmode, BEFORE_KICK_OFF);
  // 3 s at 0.02 s per cycle: the kick-off after cycle 150, the ball left where it lies
  EXPECT_EQ(cycles_until_change(referee, world, 0, 1000), 150);
  EXPECT_EQ(referee.playmode, KICK_OFF_LEFT);
  EXPECT_EQ(referee.play_time, 0.0);
  EXPECT_EQ(world.ball_position(), Vector3d(2.0, 1.0, 0.11));
  // untouched, the kick-off lasts 15 s, and the play time runs meanwhile
  EXPECT_EQ(cycles_until_change(referee, world, 150, 2000), 900);
  EXPECT_EQ(referee.playmode, PLAY_ON);
  EXPECT_NEAR(referee.play_time, 15.0, 1e-9);
}

// Robots beamed onto the ball push it in "BeforeKickOff"; the first kick-off has it on its spot all the same.
struct KickOffSpotCase {
  const char* name;
  Vector3d spot;      // [m] the server's --ball
  Vector3d lies;      // [m] where the ball lies when "BeforeKickOff" ends
  Vector3d expected;  // [m] where it lies at the kick-off
};

void PrintTo(const KickOffSpotCase& c, std::ostream* out) { *out << c.name; }

class KickOffSpot : public testing::TestWithParam<KickOffSpotCase> {};

TEST_P(KickOffSpot, FirstKickOffHasTheBallOnItsSpot) {
  const KickOffSpotCase& c = GetParam();
  sim::KinematicWorld world;
  sim::Referee referee({3.0, 3.0, 15.0, 300.0});
  referee.kick_off_spot = c.spot;
  world.place_ball(c.lies);
  EXPECT_EQ(cycles_until_change(referee, world, 0, 1000), 150);
  EXPECT_EQ(referee.playmode, KICK_OFF_LEFT);
  EXPECT_EQ(world.ball_position(), c.expected);
  EXPECT_EQ(referee.placed_ball, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KickOffSpot,
    testing::Values(KickOffSpotCase{"PushedAside", {0, 0, 0.11}, {-6.0, -0.27, 0.11}, {0, 0, 0.11}},
                    KickOffSpotCase{"PushedIntoTheOtherHalf", {-1, 0.5, 0.11}, {4.96, 0.04, 0.11}, {-1, 0.5, 0.11}},
                    KickOffSpotCase{"LiftedOnItsSpot", {0, 0, 0.11}, {0, 0, 0.3}, {0, 0, 0.11}},
                    // settled into the floor on its spot, the ball stays as it lies
                    KickOffSpotCase{"SettledOnItsSpot", {0, 0, 0.11}, {0, 0, 0.1098}, {0, 0, 0.1098}},
                    KickOffSpotCase{"WithinTheTolerance", {2, 1, 0.11}, {2.005, 1, 0.11}, {2.005, 1, 0.11}}),
    [](const testing::TestParamInfo<KickOffSpotCase>& row) { return std::string(row.param.name); });

// the same in the physics world: a robot beamed onto the ball pushes it away, the kick-off puts it back
TEST(Referee, FirstKickOffPutsBackABallThatARobotPushedInThePhysicsWorld) {
  sim::PhysicsWorldAdapter world;
  const Vector3d spot(1.0, 0.5, sim::BALL_RADIUS);
  world.place_ball(spot);
  sim::Referee referee({1.0, 3.0, 15.0, 300.0});
  referee.kick_off_spot = spot;
  const sim::RobotId robot = world.add_robot({0, 0, 0});
  world.beam(robot, {1.05, 0.5, 0});
  double pushed = 0;
  for (long k = 1; referee.playmode == BEFORE_KICK_OFF && k < 100; ++k) {
    pushed = std::max(pushed, (world.ball_position() - spot).norm());
    world.step(CYCLE);
    referee.update(static_cast<double>(k) * CYCLE, world, NOBODY, FULL_TEAMS);
  }
  EXPECT_GT(pushed, 0.05);
  EXPECT_EQ(referee.playmode, KICK_OFF_LEFT);
  EXPECT_EQ(world.ball_position(), spot);
}

TEST(Referee, EndsTheGameWhenTheHalfIsOver) {
  sim::KinematicWorld world;
  sim::Referee referee({1.0, 3.0, 15.0, 4.0});
  // 1 s before the kick-off, then 4 s of play time: GameOver after cycle 250, and for good
  EXPECT_EQ(cycles_until_change(referee, world, 0, 1000), 50);
  EXPECT_EQ(cycles_until_change(referee, world, 50, 1000), 250);
  EXPECT_EQ(referee.playmode, GAME_OVER);
  EXPECT_TRUE(referee.game_over());
  const double at_the_end = referee.play_time;
  world.place_ball({27.7, 0.0, 0.11});
  EXPECT_EQ(cycles_until_change(referee, world, 250, 400), -1);
  EXPECT_EQ(referee.play_time, at_the_end);
  EXPECT_EQ(referee.goals_left, 0);
}

struct TransitionCase {
  const char* name;
  PlayMode from;                    // play mode before the update
  Vector3d ball;                    // where the ball lies at the update
  std::optional<Side> last_touch;   // the team that touched it before
  std::vector<BallTouch> touching;  // robots touching it in the cycle of the update
  PlayMode to;                      // play mode after the update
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
  referee.update(1.0, world, c.touching, FULL_TEAMS);
  EXPECT_EQ(referee.playmode, c.to);
  EXPECT_LT((world.ball_position() - c.ball_after).norm(), 1e-12) << world.ball_position().transpose();
  EXPECT_EQ(referee.goals_left, c.goals_left);
  EXPECT_EQ(referee.goals_right, c.goals_right);
}

const Vector3d PLACED{1.0, 1.0, 0.11};
const Vector3d LEFT_GOAL_KICK{-25.5, 0.0, 0.11};
INSTANTIATE_TEST_SUITE_P(
    Rules, Transition,
    ::testing::Values(
        // a kick-off, kick-in, corner kick or free kick ends with a touch (of either team) or once the ball
        // has left its place
        TransitionCase{"kick_off_touched", KICK_OFF_LEFT, PLACED, {}, {R1}, PLAY_ON, PLACED},
        TransitionCase{"kick_off_ball_moved", KICK_OFF_RIGHT, {1.0, 1.2, 0.11}, {}, {}, PLAY_ON, {1.0, 1.2, 0.11}},
        TransitionCase{"kick_off_waits", KICK_OFF_LEFT, {1.0, 1.04, 0.11}, {}, {}, KICK_OFF_LEFT, {1.0, 1.04, 0.11}},
        TransitionCase{"kick_in_touched", KICK_IN_RIGHT, PLACED, Side::LEFT, {R2}, PLAY_ON, PLACED},
        TransitionCase{"corner_kick_touched", CORNER_KICK_RIGHT, PLACED, {}, {R2}, PLAY_ON, PLACED},
        TransitionCase{"free_kick_touched", FREE_KICK_LEFT, PLACED, {}, {L3}, PLAY_ON, PLACED},
        TransitionCase{"free_kick_waits", FREE_KICK_RIGHT, PLACED, {}, {}, FREE_KICK_RIGHT, PLACED},
        // a goal kick ends once the whole ball has left the goalie area (x -27.5 to -23.5, y -7.3 to 7.3 for
        // the left goal), touched or not
        TransitionCase{
            "goal_kick_touched_in_the_area", GOAL_KICK_LEFT, LEFT_GOAL_KICK, {}, {L1}, GOAL_KICK_LEFT, LEFT_GOAL_KICK},
        TransitionCase{"goal_kick_moved_in_the_area",
                       GOAL_KICK_LEFT,
                       {-24.0, 3.0, 0.11},
                       {},
                       {},
                       GOAL_KICK_LEFT,
                       {-24.0, 3.0, 0.11}},
        TransitionCase{"goal_kick_on_the_area_line",
                       GOAL_KICK_LEFT,
                       {-23.45, 0.0, 0.11},
                       {},
                       {L1},
                       GOAL_KICK_LEFT,
                       {-23.45, 0.0, 0.11}},
        TransitionCase{
            "goal_kick_out_at_the_front", GOAL_KICK_LEFT, {-23.35, 0.0, 0.11}, {}, {}, PLAY_ON, {-23.35, 0.0, 0.11}},
        TransitionCase{
            "goal_kick_out_at_the_side", GOAL_KICK_RIGHT, {25.0, -7.45, 0.11}, {}, {}, PLAY_ON, {25.0, -7.45, 0.11}},
        TransitionCase{"goal_kick_in_the_other_area", GOAL_KICK_RIGHT, LEFT_GOAL_KICK, {}, {}, PLAY_ON, LEFT_GOAL_KICK},
        // out of the area over its own goal line: play on, and the ball out is judged at once
        TransitionCase{"goal_kick_over_the_goal_line",
                       GOAL_KICK_LEFT,
                       {-28.0, 5.0, 0.11},
                       Side::LEFT,
                       {},
                       CORNER_KICK_RIGHT,
                       {-27.5, 18.0, 0.11}},
        // goal lines at x = +-27.5, posts at y = +-1.83, crossbar at 1.83 m, ball radius 0.11 m: the whole ball over
        TransitionCase{
            "goal_in_the_right_goal", PLAY_ON, {27.7, 0.0, 0.11}, {}, {}, GOAL_LEFT, {27.7, 0.0, 0.11}, 1, 0},
        TransitionCase{
            "goal_in_the_left_goal", PLAY_ON, {-27.7, 1.7, 0.11}, {}, {}, GOAL_RIGHT, {-27.7, 1.7, 0.11}, 0, 1},
        TransitionCase{"on_the_goal_line", PLAY_ON, {27.55, 0.0, 0.11}, {}, {}, PLAY_ON, {27.55, 0.0, 0.11}},
        // a touch in the kick-off's last cycle and the goal in the same update: both count
        TransitionCase{
            "kick_off_straight_in", KICK_OFF_LEFT, {27.7, 0.0, 0.11}, {}, {L1}, GOAL_LEFT, {27.7, 0.0, 0.11}, 1, 0},
        // over a side line: a kick-in for the other team on the line where the ball left
        TransitionCase{
            "out_left_touched", PLAY_ON, {5.0, 18.2, 0.11}, Side::LEFT, {}, KICK_IN_RIGHT, {5.0, 18.0, 0.11}},
        TransitionCase{
            "out_right_touched", PLAY_ON, {-3.0, -18.3, 0.11}, Side::RIGHT, {}, KICK_IN_LEFT, {-3.0, -18.0, 0.11}},
        TransitionCase{
            "out_untouched_in_the_right_half", PLAY_ON, {3.0, -18.3, 0.11}, {}, {}, KICK_IN_RIGHT, {3.0, -18.0, 0.11}},
        TransitionCase{
            "out_beyond_a_corner", PLAY_ON, {28.0, -18.3, 0.11}, Side::LEFT, {}, KICK_IN_RIGHT, {27.5, -18.0, 0.11}},
        TransitionCase{"on_the_side_line", PLAY_ON, {5.0, 18.1, 0.11}, Side::LEFT, {}, PLAY_ON, {5.0, 18.1, 0.11}},
        // over a goal line beside the goal or above it: the attackers last give a goal kick (ball in the
        // goalie area, 2 m before the goal), the defenders last a corner kick at that corner
        TransitionCase{"right_goal_line_by_attacker",
                       PLAY_ON,
                       {28.0, 5.0, 0.11},
                       Side::LEFT,
                       {},
                       GOAL_KICK_RIGHT,
                       {25.5, 0.0, 0.11}},
        TransitionCase{"right_goal_line_by_defender",
                       PLAY_ON,
                       {28.0, 5.0, 0.11},
                       Side::RIGHT,
                       {},
                       CORNER_KICK_LEFT,
                       {27.5, 18.0, 0.11}},
        TransitionCase{"left_goal_line_by_defender",
                       PLAY_ON,
                       {-28.0, -5.0, 0.11},
                       Side::LEFT,
                       {},
                       CORNER_KICK_RIGHT,
                       {-27.5, -18.0, 0.11}},
        TransitionCase{"left_goal_line_untouched", PLAY_ON, {-28.0, 3.0, 0.11}, {}, {}, GOAL_KICK_LEFT, LEFT_GOAL_KICK},
        TransitionCase{
            "over_the_crossbar", PLAY_ON, {28.5, 0.0, 2.0}, Side::LEFT, {}, GOAL_KICK_RIGHT, {25.5, 0.0, 0.11}},
        // the touch of this cycle decides
        TransitionCase{"touched_on_the_way_out",
                       PLAY_ON,
                       {28.0, -5.0, 0.11},
                       Side::LEFT,
                       {R3},
                       CORNER_KICK_LEFT,
                       {27.5, -18.0, 0.11}}),
    [](const auto& row) { return row.param.name; });

struct TouchCase {
  const char* name;
  PlayMode from;                                // the set play the ball was placed for, at PLACED
  sim::TeamSizes teams;                         // robots in the teams
  std::vector<std::vector<BallTouch>> touches;  // the robots touching the ball, cycle by cycle
  Vector3d last_ball;                           // where the ball lies at the last cycle (before, at PLACED)
  PlayMode to;                                  // play mode after the last cycle
  Vector3d ball_after;                          // where the ball lies then
  int goals_left = 0;
};
void PrintTo(const TouchCase& c, std::ostream* out) { *out << c.name; }

class TouchSequence : public ::testing::TestWithParam<TouchCase> {};

// A set play taken cycle by cycle from 1 s on, with the rows' touches, the ball moved away for the last cycle.
TEST_P(TouchSequence, JudgesTheKickerTouchingAgainAndItsIndirectFreeKick) {
  const TouchCase& c = GetParam();
  sim::KinematicWorld world;
  sim::Referee referee({3.0, 3.0, 15.0, 300.0});
  referee.playmode = c.from;
  referee.placed_ball = PLACED;
  world.place_ball(PLACED);
  std::vector<PlayMode> modes;  // the play modes changed to, in order
  for (std::size_t k = 0; k < c.touches.size(); ++k) {
    if (k + 1 == c.touches.size()) world.place_ball(c.last_ball);
    for (const sim::PlayModeChange& change :
         referee.update(1.0 + static_cast<double>(k) * CYCLE, world, c.touches[k], c.teams))
      modes.push_back(change.to);
  }
  // play goes on at the first cycle, and only the row's play mode follows
  std::vector<PlayMode> expected{PLAY_ON};
  if (c.to != PLAY_ON) expected.push_back(c.to);
  EXPECT_EQ(modes, expected);
  EXPECT_EQ(referee.playmode, c.to);
  EXPECT_LT((world.ball_position() - c.ball_after).norm(), 1e-12) << world.ball_position().transpose();
  EXPECT_EQ(referee.goals_left, c.goals_left);
  EXPECT_EQ(referee.goals_right, 0);
}

// where the ball lies at a double touch, in the air, and where the free kick for it is taken
const Vector3d AWAY{4.0, -2.0, 0.3};
const Vector3d AWAY_ON_THE_GROUND{4.0, -2.0, 0.11};
// the whole ball in the right goal, and the spot of the right team's goal kick
const Vector3d IN_THE_RIGHT_GOAL{27.7, 0.0, 0.11};
const Vector3d RIGHT_GOAL_KICK{25.5, 0.0, 0.11};
const sim::TeamSizes LEFT_ALONE{1, 7};
INSTANTIATE_TEST_SUITE_P(
    Rules, TouchSequence,
    ::testing::Values(
        // the kicker touching the ball a second time, nobody else between: the other team's free kick
        TouchCase{"kick_off_touched_twice",
                  KICK_OFF_LEFT,
                  FULL_TEAMS,
                  {{L1}, {}, {L1}},
                  AWAY,
                  FREE_KICK_RIGHT,
                  AWAY_ON_THE_GROUND},
        TouchCase{"kick_in_touched_twice",
                  KICK_IN_RIGHT,
                  FULL_TEAMS,
                  {{R2}, {}, {}, {R2}},
                  AWAY,
                  FREE_KICK_LEFT,
                  AWAY_ON_THE_GROUND},
        TouchCase{"corner_kick_touched_twice",
                  CORNER_KICK_LEFT,
                  FULL_TEAMS,
                  {{L3}, {}, {L3}},
                  AWAY,
                  FREE_KICK_RIGHT,
                  AWAY_ON_THE_GROUND},
        TouchCase{"free_kick_touched_twice",
                  FREE_KICK_RIGHT,
                  FULL_TEAMS,
                  {{R1}, {}, {R1}},
                  AWAY,
                  FREE_KICK_LEFT,
                  AWAY_ON_THE_GROUND},
        // a double touch beyond a line: the free kick on the line
        TouchCase{"touched_twice_beyond_a_line",
                  KICK_OFF_LEFT,
                  FULL_TEAMS,
                  {{L1}, {}, {L1}},
                  {28.0, 19.0, 0.11},
                  FREE_KICK_RIGHT,
                  {27.5, 18.0, 0.11}},
        // no double touch: one touch over several cycles, a robot alone in its team, another robot between
        // or at the same time, several robots at the kick, or a robot of the other team at the kick
        TouchCase{"one_long_touch", KICK_OFF_LEFT, FULL_TEAMS, {{L1}, {L1}, {L1}}, AWAY, PLAY_ON, AWAY},
        TouchCase{"alone_in_its_team", KICK_OFF_LEFT, LEFT_ALONE, {{L1}, {}, {L1}}, AWAY, PLAY_ON, AWAY},
        TouchCase{"teammate_between", KICK_IN_RIGHT, FULL_TEAMS, {{R2}, {}, {R3}, {}, {R2}}, AWAY, PLAY_ON, AWAY},
        TouchCase{"opponent_between", KICK_OFF_LEFT, FULL_TEAMS, {{L1}, {R1}, {}, {L1}}, AWAY, PLAY_ON, AWAY},
        TouchCase{
            "another_robot_at_the_same_time", KICK_OFF_LEFT, FULL_TEAMS, {{L1}, {}, {L1, R1}}, AWAY, PLAY_ON, AWAY},
        TouchCase{"two_robots_at_the_kick", KICK_OFF_LEFT, FULL_TEAMS, {{L1, L2}, {}, {L1}}, AWAY, PLAY_ON, AWAY},
        TouchCase{"opponent_at_the_kick", KICK_OFF_LEFT, FULL_TEAMS, {{R1}, {}, {R1}}, AWAY, PLAY_ON, AWAY},
        // a goal kick has no kicker
        TouchCase{"goal_kick_touched_twice", GOAL_KICK_RIGHT, FULL_TEAMS, {{}, {R1}, {}, {R1}}, AWAY, PLAY_ON, AWAY},
        // the team of an indirect free kick scores only after another robot has touched the ball
        TouchCase{"free_kick_into_the_goal",
                  FREE_KICK_LEFT,
                  FULL_TEAMS,
                  {{L3}, {}},
                  IN_THE_RIGHT_GOAL,
                  GOAL_KICK_RIGHT,
                  RIGHT_GOAL_KICK},
        TouchCase{"free_kick_straight_in",
                  FREE_KICK_LEFT,
                  FULL_TEAMS,
                  {{L3}},
                  IN_THE_RIGHT_GOAL,
                  GOAL_KICK_RIGHT,
                  RIGHT_GOAL_KICK},
        TouchCase{"free_kick_alone_in_its_team",
                  FREE_KICK_LEFT,
                  LEFT_ALONE,
                  {{L3}, {}, {L3}, {}},
                  IN_THE_RIGHT_GOAL,
                  GOAL_KICK_RIGHT,
                  RIGHT_GOAL_KICK},
        TouchCase{"free_kick_passed_to_a_teammate",
                  FREE_KICK_LEFT,
                  FULL_TEAMS,
                  {{L3}, {L4}, {}},
                  IN_THE_RIGHT_GOAL,
                  GOAL_LEFT,
                  IN_THE_RIGHT_GOAL,
                  1},
        TouchCase{"free_kick_touched_by_an_opponent",
                  FREE_KICK_LEFT,
                  FULL_TEAMS,
                  {{L3}, {}, {R2}, {}},
                  IN_THE_RIGHT_GOAL,
                  GOAL_LEFT,
                  IN_THE_RIGHT_GOAL,
                  1},
        TouchCase{"kick_off_straight_in",
                  KICK_OFF_LEFT,
                  FULL_TEAMS,
                  {{L1}, {}},
                  IN_THE_RIGHT_GOAL,
                  GOAL_LEFT,
                  IN_THE_RIGHT_GOAL,
                  1}),
    [](const auto& row) { return row.param.name; });

TEST(Referee, SetPlaysEndAfterFifteenSecondsAndAGoalKickDropsItsBall) {
  struct Case {
    PlayMode set_play;
    Vector3d ball;        // placed for the set play, and nobody touches it
    Vector3d ball_after;  // where it lies once play goes on
  };
  for (const Case& c : {Case{FREE_KICK_LEFT, PLACED, PLACED}, Case{KICK_IN_RIGHT, {5.0, 18.0, 0.11}, {5.0, 18.0, 0.11}},
                        // dropped at the goalie area's corner: x -(27.5 - 4) or +(27.5 - 4), y +7.3
                        Case{GOAL_KICK_LEFT, LEFT_GOAL_KICK, {-23.5, 7.3, 0.11}},
                        Case{GOAL_KICK_RIGHT, {26.0, -6.0, 0.11}, {23.5, 7.3, 0.11}}}) {
    sim::KinematicWorld world;
    world.place_ball(c.ball);
    sim::Referee referee({3.0, 3.0, 15.0, 300.0});
    referee.playmode = c.set_play;
    referee.placed_ball = c.ball;
    EXPECT_EQ(cycles_until_change(referee, world, 0, 2000), 750) << sim::play_mode_name(c.set_play);
    EXPECT_EQ(referee.playmode, PLAY_ON);
    EXPECT_LT((world.ball_position() - c.ball_after).norm(), 1e-12) << world.ball_position().transpose();
  }
}

TEST(Referee, AfterAGoalTheOtherTeamKicksOffFromTheCentreSpot) {
  struct Case {
    PlayMode goal;
    PlayMode kick_off;
  };
  for (const Case& c : {Case{GOAL_LEFT, KICK_OFF_RIGHT}, Case{GOAL_RIGHT, KICK_OFF_LEFT}}) {
    sim::KinematicWorld world;
    world.place_ball({-28.5, 0.0, 0.11});
    sim::Referee referee({1.0, 3.0, 15.0, 300.0});
    referee.playmode = c.goal;
    // 3 s of goal pause: the kick-off after cycle 150, ball on the centre spot
    EXPECT_EQ(cycles_until_change(referee, world, 0, 1000), 150) << sim::play_mode_name(c.goal);
    EXPECT_EQ(referee.playmode, c.kick_off);
    EXPECT_EQ(world.ball_position(), Vector3d(0.0, 0.0, sim::BALL_RADIUS));
    // the play time runs through the goal pause
    EXPECT_NEAR(referee.play_time, 3.0, 1e-9);
  }
}

TEST(Referee, ObeysBeamsOnlyBeforeKickOffAndAfterGoals) {
  sim::Referee referee({3.0, 3.0, 15.0, 300.0});
  for (const PlayMode mode : {BEFORE_KICK_OFF, GOAL_LEFT, GOAL_RIGHT}) {
    referee.playmode = mode;
    EXPECT_TRUE(referee.beams_allowed()) << sim::play_mode_name(mode);
  }
  for (const PlayMode mode : {KICK_OFF_LEFT, KICK_OFF_RIGHT, PLAY_ON, KICK_IN_LEFT, GOAL_KICK_RIGHT, CORNER_KICK_LEFT,
                              FREE_KICK_RIGHT, GAME_OVER}) {
    referee.playmode = mode;
    EXPECT_FALSE(referee.beams_allowed()) << sim::play_mode_name(mode);
  }
}

TEST(PlayMode, EveryModeHasTheNameTheServerSends) {
  struct Case {
    PlayMode mode;
    std::string_view name;
  };
  // every mode, in the order of the enumeration
  const std::vector<Case> modes{
      {BEFORE_KICK_OFF, "BeforeKickOff"},
      {KICK_OFF_LEFT, "KickOff_Left"},
      {KICK_OFF_RIGHT, "KickOff_Right"},
      {PLAY_ON, "PlayOn"},
      {KICK_IN_LEFT, "KickIn_Left"},
      {KICK_IN_RIGHT, "KickIn_Right"},
      {CORNER_KICK_LEFT, "corner_kick_left"},
      {CORNER_KICK_RIGHT, "corner_kick_right"},
      {GOAL_KICK_LEFT, "goal_kick_left"},
      {GOAL_KICK_RIGHT, "goal_kick_right"},
      {OFFSIDE_LEFT, "offside_left"},
      {OFFSIDE_RIGHT, "offside_right"},
      {FREE_KICK_LEFT, "free_kick_left"},
      {FREE_KICK_RIGHT, "free_kick_right"},
      {DIRECT_FREE_KICK_LEFT, "direct_free_kick_left"},
      {DIRECT_FREE_KICK_RIGHT, "direct_free_kick_right"},
      {PENALTY_KICK_LEFT, "penalty_kick_left"},
      {PENALTY_KICK_RIGHT, "penalty_kick_right"},
      {PENALTY_SHOOT_LEFT, "penalty_shoot_left"},
      {PENALTY_SHOOT_RIGHT, "penalty_shoot_right"},
      {GOAL_LEFT, "Goal_Left"},
      {GOAL_RIGHT, "Goal_Right"},
      {GAME_OVER, "GameOver"},
  };
  ASSERT_EQ(modes.size(), static_cast<std::size_t>(GAME_OVER) + 1);
  for (std::size_t k = 0; k < modes.size(); ++k) {
    EXPECT_EQ(static_cast<std::size_t>(modes[k].mode), k) << modes[k].name;
    EXPECT_EQ(sim::play_mode_name(modes[k].mode), modes[k].name);
  }
}

}  // namespace

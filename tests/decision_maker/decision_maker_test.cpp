// Tests the decision rules: ranking, the branch chosen each cycle and the commands it appends.
#include "decision_maker/decision_maker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "decision_maker/kick_approach.hpp"
#include "skills/kick/kick.hpp"
#include "tests/support/player_rig.hpp"
#include "tests/support/server_messages.hpp"
#include "utils/errors.hpp"

namespace {

// number of commands in a command text
int command_count(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '(';
  return n;
}

// true when the text is 23 walking commands (he1 first, rle6 last) followed by the two head commands
bool walks_then_tracks(const std::string& text) {
  const auto head = text.rfind("(he2 ");
  return command_count(text) == 25 && text.rfind("(he1 ", 0) == 0 && head != std::string::npos &&
         text.find("(he1 ", head) != std::string::npos && text.find("(rle6 ") < head;
}

// motion commands agree up to the rounding of the carry point
#define EXPECT_COMMAND(got, expected) EXPECT_LT(((got) - (expected)).norm(), 1e-9) << (got).transpose()

class Decisions : public ::testing::Test {
 protected:
  // player `number` standing at (x, y); the ball seen at this cycle's time at `ball`
  void make(int number, double x, double y, Eigen::Vector2d ball) {
    rig = std::make_unique<PlayerRig>(x, y);
    dm = std::make_unique<DecisionMaker>(rig->perception, *rig->modeling, rig->action, number, quick_data_files(dir));
    rig->modeling->ball_abs_pos = {ball.x(), ball.y(), 0.11};
    rig->modeling->ball_last_seen = rig->perception.clock;
  }
  // one cycle: decide and return what it appended
  std::string cycle() {
    rig->action.CommandList.clear();
    dm->decide();
    return rig->action.CommandList;
  }
  TempDir dir;
  std::unique_ptr<PlayerRig> rig;
  std::unique_ptr<DecisionMaker> dm;
};

TEST_F(Decisions, SetPlaysBeamAndNothingElse) {
  make(2, -18, 7, {0, 0});
  for (const char* mode : {"BeforeKickOff", "Goal_Left", "Goal_Right"}) {
    rig->perception.playmode = mode;
    EXPECT_EQ(cycle(), "(beam -18 7 0)") << mode;
    EXPECT_EQ(dm->last_branch, Branch::SET_PLAY);
  }
}

// Lying on the back at rest: neutral pose on steps 1-3, the routine chosen and played on step 3
// (one keyframe of delta 0: finished at once), GetUp reports finished on step 4.
TEST_F(Decisions, GetUpFinishesWithAStandingWalkStepAndNoHeadCommands) {
  make(3, -18, -7, {-15, -5});
  rig->perception.torso_pos.z() = 0.2;
  rig->perception.acc = {9.81, 0.0, 0.0};
  rig->modeling->update();
  ASSERT_TRUE(rig->modeling->is_fallen);
  for (int step = 1; step <= 3; ++step) {
    const std::string text = cycle();
    EXPECT_EQ(dm->last_branch, Branch::GETTING_UP);
    EXPECT_TRUE(dm->geting_up1);
    EXPECT_EQ(text.find("(he2 "), std::string::npos) << "no head tracking while getting up: " << text;
    // the robot rises: the world model no longer reports a fall, the get-up goes on
    rig->perception.torso_pos.z() = 0.66;
    rig->modeling->update();
  }
  const std::string finishing = cycle();
  EXPECT_EQ(dm->last_branch, Branch::GETTING_UP);
  EXPECT_FALSE(dm->geting_up1);
  EXPECT_EQ(command_count(finishing), 23) << finishing;
  EXPECT_EQ(dm->last_command, Eigen::Vector3d(0, 0, 0));
  cycle();
  EXPECT_EQ(dm->last_branch, Branch::NEAREST);
}

TEST_F(Decisions, SetPlayInterruptsAGetUpWhichThenResumesWithoutReset) {
  make(3, -18, -7, {-15, -5});
  rig->perception.torso_pos.z() = 0.2;
  rig->perception.acc = {9.81, 0.0, 0.0};
  rig->modeling->update();
  cycle();
  cycle();  // two values in the rest window
  rig->perception.playmode = "BeforeKickOff";
  EXPECT_EQ(cycle(), "(beam -18 -7 0)");
  EXPECT_FALSE(dm->geting_up1);
  rig->perception.playmode = "PlayOn";
  // resumed: the third window value completes the window, the routine runs; a reset would need three more
  cycle();
  const std::string finishing = cycle();
  EXPECT_EQ(command_count(finishing), 23) << finishing;
  EXPECT_FALSE(dm->geting_up1);
}

TEST_F(Decisions, GoalkeeperWalksToItsPointOrPushesWithin3Metres) {
  make(1, -26, 0, {-24.5, 0});  // exactly 3 m from (-27.5, 0)
  EXPECT_TRUE(walks_then_tracks(cycle()));
  EXPECT_EQ(dm->last_branch, Branch::GOALKEEPER);
  // push: d = (-31.5, 0), carry point (-25, 0), heading 0
  EXPECT_COMMAND(dm->last_command, dm->move_to({-25.0, 0.0}, 0.0));
  rig->modeling->ball_abs_pos = {-24.4, 0.0, 0.11};
  cycle();
  EXPECT_COMMAND(dm->last_command, dm->move_to({-27.5, 0.0}, 0.0));
  // the goalkeeper never turns for an unseen ball
  rig->perception.clock += 10.0;
  cycle();
  EXPECT_COMMAND(dm->last_command, dm->move_to({-27.5, 0.0}, 0.0));
}

TEST_F(Decisions, FieldPlayersTurnOnlyAfterMoreThan3SecondsWithoutTheBall) {
  make(3, -18, -7, {-15, -5});
  rig->modeling->ball_last_seen = rig->perception.clock - 3.0;
  cycle();
  EXPECT_EQ(dm->last_branch, Branch::NEAREST);
  EXPECT_NE(dm->last_command, Eigen::Vector3d(0, 0, 0.3));
  rig->modeling->ball_last_seen = rig->perception.clock - 3.02;
  EXPECT_TRUE(walks_then_tracks(cycle()));
  EXPECT_EQ(dm->last_command, Eigen::Vector3d(0, 0, 0.3));
}

struct BallLostCase {
  const char* name;
  bool sim_clock;  // the messages carry time -> now
  double t_step;   // [s] GS -> t advance per cycle
  friend std::ostream& operator<<(std::ostream& os, const BallLostCase& c) { return os << c.name; }
};

class BallLost : public Decisions, public ::testing::WithParamInterface<BallLostCase> {};

// Through each cycle's message: the ball seen in cycle 0, then never again; the nearest player pushes for 3 s
// of the clock and turns from the cycle after, on the simulation clock even while the play clock stands still.
TEST_P(BallLost, TheNearestTurnsFromMoreThan3SecondsOfTheClockAfterTheLastSighting) {
  make(3, -18, -7, {-15, -5});
  MessageScene scene;
  scene.sim_clock = GetParam().sim_clock;
  scene.torso[0] = -18.0;
  scene.torso[1] = -7.0;
  scene.teammates = scene.opponents = 0;
  for (int k = 0; k <= 151; ++k) {
    scene.time = 12.0 + GetParam().t_step * k;
    scene.now = 480.0 + 0.02 * k;
    scene.ball_seen = k == 0;
    rig->perception.take_in(server_message(scene));
    rig->modeling->update();
    if (k == 0) rig->modeling->ball_abs_pos = {-15.0, -5.0, 0.11};
    cycle();
    ASSERT_EQ(dm->last_branch, Branch::NEAREST) << "cycle " << k;
    // cycle 150: 483.00 - 480.00 = 3.0 s, not more than 3 s; cycle 151: 3.02 s
    if (k < 151)
      ASSERT_NE(dm->last_command, Eigen::Vector3d(0, 0, 0.3)) << "cycle " << k;
    else
      EXPECT_EQ(dm->last_command, Eigen::Vector3d(0, 0, 0.3));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BallLost,
    ::testing::Values(BallLostCase{"play_clock_standing_still", true, 0.0},
                      BallLostCase{"both_clocks_running", true, 0.02},
                      // without time -> now the play clock times it: 15.00 - 12.00 = 3.0 s in cycle 150
                      BallLostCase{"no_simulation_clock", false, 0.02}),
    [](const auto& row) { return std::string(row.param.name); });

// The evaluation setting replaces every role in play, and nothing else: set plays still beam, a fall still
// gets up.
TEST_F(Decisions, FixedCommandWalksInPlayInsteadOfAnyRole) {
  for (const int number : {1, 3}) {
    make(number, -18, -7, {-18.5, -7});
    dm->fixed_command = Eigen::Vector3d(0.3, -0.1, 0.2);
    EXPECT_TRUE(walks_then_tracks(cycle())) << number;
    EXPECT_EQ(dm->last_branch, Branch::FIXED_COMMAND);
    EXPECT_EQ(dm->last_command, Eigen::Vector3d(0.3, -0.1, 0.2));
    rig->perception.playmode = "BeforeKickOff";
    EXPECT_EQ(cycle(), "(beam " + std::string(number == 1 ? "-26 0" : "-18 -7") + " 0)");
    rig->perception.playmode = "PlayOn";
    rig->perception.torso_pos.z() = 0.2;
    rig->modeling->update();
    cycle();
    EXPECT_EQ(dm->last_branch, Branch::GETTING_UP);
  }
}

struct RankCase {
  const char* name;
  int number;
  double own_z;          // own torso height [m]
  Eigen::Vector2d ball;  // ball estimate
  Eigen::Vector3d row1;  // player 1's row (zero: never seen)
  int closest, second_closest;
  Branch branch;
  friend std::ostream& operator<<(std::ostream& os, const RankCase& c) { return os << c.name; }
};

class Ranking : public Decisions, public ::testing::WithParamInterface<RankCase> {};

// Player 3 stands at (-18, -7); never-seen rows are (0, 0, 0): rows 1-6 rank with 300, row 7 with |b|.
TEST_P(Ranking, ChoosesTheRole) {
  const RankCase& c = GetParam();
  make(c.number, -18, -7, c.ball);
  rig->perception.torso_pos.z() = c.own_z;
  rig->modeling->update();
  rig->modeling->ball_last_seen = rig->perception.clock;
  rig->modeling->players_pos[0] = c.row1;
  cycle();
  EXPECT_EQ(dm->closest, c.closest);
  EXPECT_EQ(dm->second_closest, c.second_closest);
  EXPECT_EQ(dm->last_branch, c.branch);
  // the own torso went into the own row of the world model
  EXPECT_EQ(rig->modeling->players_pos[static_cast<std::size_t>(c.number - 1)], rig->perception.torso_pos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ranking,
    ::testing::Values(
        // own distance 3.6 < |(-15,-5)| = 15.8: pushes
        RankCase{"own_row_nearer_than_row_7", 3, 0.66, {-15, -5}, {0, 0, 0}, 3, 7, Branch::NEAREST},
        // |(1,0)| = 1 < own 20.2: player 7's never-seen row is closest, player 3 goes to secondary_pos
        RankCase{"never_seen_row_7_nearer", 3, 0.66, {1, 0}, {0, 0, 0}, 7, 3, Branch::SECOND_NEAREST},
        // own torso below 0.5 m: own row 300, ties at 300 keep the lower number
        RankCase{"own_row_out_below_half_a_metre", 3, 0.4, {-15, -5}, {0, 0, 0}, 7, 1, Branch::EVERYONE_ELSE},
        // player 1's row first: no field player is nearest, the second closest supports
        RankCase{"goalkeeper_row_first", 3, 0.66, {-16, -6}, {-16, -6, 0.6}, 1, 3, Branch::SECOND_NEAREST},
        // player 1 keeps goal whatever the ranking
        RankCase{"goalkeeper_whatever_the_ranking", 1, 0.66, {-15, -5}, {0, 0, 0}, 1, 7, Branch::GOALKEEPER}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Decisions, SecondaryPositionIsTwoMetresBehindTheBallWithinLimits) {
  make(3, -18, -7, {1, 0});
  for (const auto& [ball_x, expected_x] : {std::pair{20.0, 10.0}, {-10.0, -6.0}, {5.0, 3.0}}) {
    rig->modeling->ball_abs_pos = {ball_x, 2.5, 0.11};
    cycle();
    EXPECT_EQ(dm->secondary_pos, Eigen::Vector2d(expected_x, 2.5)) << ball_x;
  }
}

TEST_F(Decisions, EveryoneElseWalksBackToTheStartPosition) {
  make(4, -9, 9, {1, 0});  // rows 7 and 5 are nearer to the ball than the own row
  rig->modeling->players_pos[6] = {0.5, 0.0, 0.6};
  rig->modeling->players_pos[4] = {0.0, 0.5, 0.6};
  cycle();
  EXPECT_EQ(dm->last_branch, Branch::EVERYONE_ELSE);
  EXPECT_COMMAND(dm->last_command, dm->move_to({-9.0, 9.0}, 0.0));
}

// The attacking rules (--tactics attack): in shooting range a kick from the pose, after the robot has stood in
// it for 1 s; farther out the dribble; the set play's taker kept off the ball; and the kick file they need.
class AttackDecisions : public Decisions {
 protected:
  // player 5 standing at (X, 0), 6.1 m from the opponent goal, in the kick pose for the shot at the goal's near
  // side (27.5, -0.8): turned the right foot's kick direction to the right of the shot, the ball in front of its right
  // foot
  static constexpr double X = 21.0;
  void make_in_pose(const char* mode) {
    make_attacker(5, X, 0.0);
    double heading = 0.0;
    Eigen::Vector2d ball;
    // the shot's aim depends on where the ball lies, and the ball on the pose's heading: a few rounds agree
    for (int round = 0; round < 4; ++round) {
      const double c = std::cos(heading), s = std::sin(heading);
      ball = {X + c * KICK_BALL_AHEAD + s * KICK_BALL_SIDE, s * KICK_BALL_AHEAD - c * KICK_BALL_SIDE};
      heading = std::atan2(-0.8 - ball.y(), DecisionMaker::GOAL_X - ball.x()) - Kick::direction(false);
    }
    rig->perception.quat_pos = {std::cos(heading / 2), 0.0, 0.0, std::sin(heading / 2)};
    rig->modeling->ball_abs_pos = {ball.x(), ball.y(), 0.11};
    rig->perception.playmode = mode;
  }
  // player `number` of the attacking rules standing at (x, y) facing +x, the ball not placed yet
  void make_attacker(int number, double x, double y) {
    rig = std::make_unique<PlayerRig>(x, y);
    DataFiles files = quick_data_files(dir);
    files.kick = dir.write("kick.yaml",
                           "symmetry: false\nkp: 100\nkd: 3\nkeyframes:\n"
                           "  - delta: 0.04\n    motor_positions: {Right_Hip_Pitch: -40}\n");
    dm = std::make_unique<DecisionMaker>(rig->perception, *rig->modeling, rig->action, number, files, Tactics::ATTACK);
    rig->modeling->ball_last_seen = rig->perception.clock;
    rig->perception.playmode = "PlayOn";
    // the ball has been in view
    dm->ball_seen = true;
  }
  // one cycle 0.02 s after the last
  std::string next() {
    rig->perception.clock += 0.02;
    rig->modeling->ball_last_seen = rig->perception.clock;
    return cycle();
  }
};

TEST_F(AttackDecisions, TheNearestKicksFromThePoseOnceItStoodThereForASecond) {
  make_in_pose("PlayOn");
  for (int k = 0; k < 50; ++k) {
    EXPECT_TRUE(walks_then_tracks(next())) << "cycle " << k;
    ASSERT_EQ(dm->last_branch, Branch::NEAREST) << "cycle " << k;
  }
  // the right foot's routine: one command, the right hip
  EXPECT_EQ(next().rfind("(rle1 -40 ", 0), 0u);
  EXPECT_EQ(dm->last_branch, Branch::KICKING);
  EXPECT_EQ(dm->kicks, 1);
  EXPECT_EQ(dm->skill_manager.current_skill_name, "Kick");
  next();
  next();
  EXPECT_EQ(dm->last_branch, Branch::KICKING);
  // the routine's 0.04 s have run out: a standing walk step hands back to the walk, without head commands
  EXPECT_EQ(command_count(next()), 23);
  EXPECT_FALSE(dm->kicking);
  EXPECT_EQ(dm->last_command, Eigen::Vector3d(0, 0, 0));
  EXPECT_EQ(dm->barred_until, 0.0);
  // then it stands for 1 s, tracking the ball, while the walk catches it
  const double kicked = rig->perception.clock;
  while (rig->perception.clock < kicked + 0.99) {
    EXPECT_TRUE(walks_then_tracks(next()));
    ASSERT_EQ(dm->last_command, Eigen::Vector3d(0, 0, 0));
  }
  // the ball still lies in the pose: the robot stands in it for 1 s again (the standing after the kick does not
  // count), then kicks again
  for (int k = 0; k < 50; ++k) {
    next();
    ASSERT_EQ(dm->last_branch, Branch::NEAREST) << "cycle " << k;
  }
  next();
  EXPECT_EQ(dm->last_branch, Branch::KICKING);
  EXPECT_EQ(dm->kicks, 2);
}

// What the robot did before it came into the pose (dribbling, supporting, or standing in the pose and then
// supporting for a cycle) does not count towards the second of standing: the kick comes only after 50 standing
// steps in the pose in a row.
TEST_F(AttackDecisions, OnlyStandingInThePoseInARowCountsTowardsTheKick) {
  struct Row {
    const char* name;
    int standing;  // cycles in the pose before
    bool dribble;  // then dribbling out of shooting range (else supporting the nearer player 7)
    int cycles;    // of that
  };
  for (const Row& row : {Row{"after_dribbling", 0, true, 60}, Row{"after_supporting", 0, false, 60},
                         Row{"standing_then_supporting", 30, false, 1}}) {
    make_in_pose("PlayOn");
    for (int k = 0; k < row.standing; ++k) next();
    const Eigen::Vector3d ball = rig->modeling->ball_abs_pos;
    if (row.dribble) dm->shoot_range = 1.0;
    if (!row.dribble) rig->modeling->players_pos[6] = {ball.x() - 0.2, ball.y(), 0.6};
    for (int k = 0; k < row.cycles; ++k) {
      next();
      ASSERT_EQ(dm->last_branch, row.dribble ? Branch::NEAREST : Branch::SUPPORT) << row.name;
      ASSERT_GT(dm->last_command.norm(), 0.01) << row.name << ": walking, not standing";
    }
    dm->shoot_range = DecisionMaker::SHOOT_RANGE;
    rig->modeling->players_pos[6] = Eigen::Vector3d::Zero();
    for (int k = 0; k < 50; ++k) {
      next();
      ASSERT_EQ(dm->last_branch, Branch::NEAREST) << row.name << ", cycle " << k;
      ASSERT_EQ(dm->last_command, Eigen::Vector3d(0, 0, 0)) << row.name << ", cycle " << k;
    }
    next();
    EXPECT_EQ(dm->last_branch, Branch::KICKING) << row.name;
  }
}

TEST_F(AttackDecisions, TheTakerOfTheOwnSetPlayKeepsOffTheBallAfterItsKick) {
  for (const auto& [mode, barred] :
       {std::pair{"KickOff_Left", true}, std::pair{"KickIn_Left", true}, std::pair{"free_kick_left", true},
        std::pair{"KickOff_Right", false}, std::pair{"goal_kick_left", false}}) {
    make_in_pose(mode);
    for (int k = 0; k < 51; ++k) next();
    ASSERT_EQ(dm->last_branch, Branch::KICKING) << mode;
    EXPECT_EQ(dm->barred_until > rig->perception.clock, barred) << mode;
    if (!barred) continue;
    // after the kick and the second of standing the taker supports instead of going to the ball, until the bar
    // has run out
    for (int k = 0; k < 60; ++k) next();
    EXPECT_EQ(dm->last_branch, Branch::SUPPORT) << mode;
    rig->perception.clock = dm->barred_until;
    // the ball still lies in the pose: the taker stands in it for 1 s (its walk as a supporter does not count)
    // and kicks again
    for (int k = 0; k < 50; ++k) {
      next();
      ASSERT_EQ(dm->last_branch, Branch::NEAREST) << mode << ", cycle " << k;
    }
    next();
    EXPECT_EQ(dm->last_branch, Branch::KICKING) << mode;
    EXPECT_EQ(dm->kicks, 2) << mode;
  }
}

TEST_F(AttackDecisions, OutOfShootingRangeTheNearestWalksTheBallOnTowardsTheGoal) {
  // 0.6 m behind the ball on the way from it to the goal, 37 m from it: with a range of 7 m the carry starts,
  // walking forward through the ball; by default the carrier shoots from anywhere and walks to the kick pose
  for (const auto& [range, carries] : {std::pair{7.0, true}, std::pair{DecisionMaker::SHOOT_RANGE, false}}) {
    make_attacker(5, -10.0, 0.0);
    dm->shoot_range = range;
    rig->modeling->ball_abs_pos = {-9.4, 0.0, 0.11};
    rig->modeling->players_pos[6] = {-5.0, 3.0, 0.6};
    EXPECT_TRUE(walks_then_tracks(next())) << range;
    EXPECT_EQ(dm->last_branch, Branch::NEAREST) << range;
    EXPECT_EQ(dm->carrying, carries) << range;
    if (carries) {
      EXPECT_GT(dm->last_command.x(), 0.4) << range;
    }
    EXPECT_EQ(dm->kicks, 0) << range;
  }
}

TEST_F(AttackDecisions, ABallHeldWhileTheCarrierWalksThroughItIsWalkedOffToASide) {
  struct Row {
    const char* name;
    double y;  // [m] of the robot, the ball 0.6 m ahead at y = 0
    bool sidestep;
  };
  for (const Row& row : {Row{"carrying", 0.0, true}, Row{"coming_in_off_the_line", 0.5, false}}) {
    make_attacker(5, -10.0, row.y);
    dm->shoot_range = 7.0;  // the carrier dribbles there
    rig->modeling->ball_abs_pos = {-9.4, 0.0, 0.11};
    rig->modeling->players_pos[6] = {-5.0, 3.0, 0.6};
    // the ball stays put (the robot of the rig does not move) for 2.5 s
    for (int k = 0; k < 125; ++k) next();
    EXPECT_EQ(dm->sidestep_until > rig->perception.clock, row.sidestep) << row.name;
  }
}

// the head yaw target [deg] of a command text's last head yaw command with a target, or NaN
double head_yaw_target(const std::string& text) {
  const auto at = text.rfind("(he1 ");
  return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + 5));
}

TEST_F(AttackDecisions, APlayerPlaysOnTheSightingAndLooksForABallNotSeenYetOrLost) {
  // in the kick pose by the latest sighting, while the world model's ball is still coming from the field's centre:
  // the player stands in the pose at once
  make_in_pose("PlayOn");
  rig->modeling->ball_sighting = rig->modeling->ball_abs_pos;
  rig->modeling->ball_abs_pos = {0.0, 0.0, 0.11};
  next();
  EXPECT_EQ(dm->last_branch, Branch::NEAREST);
  EXPECT_TRUE(dm->in_kick_pose);
  EXPECT_EQ(dm->last_command, Eigen::Vector3d(0, 0, 0));
  // a player that has not seen the ball yet turns on the spot at once, starting towards the side where it had the
  // ball (the right: in front of the right foot), its head turned that way as far as it goes, and keeps that way
  // round while the ball passes to the other side; seen, then lost for a while, it starts anew (the left)
  dm->ball_seen = false;
  rig->modeling->is_ball_visible = false;
  std::string text;
  const auto search_turn = [&] {
    rig->perception.clock += 0.02;
    rig->action.CommandList.clear();
    dm->decide();
    text = rig->action.CommandList;
    EXPECT_EQ(dm->last_command.head<2>(), Eigen::Vector2d(0, 0));
    return dm->last_command.z();
  };
  EXPECT_LT(search_turn(), 0.0);
  EXPECT_NEAR(head_yaw_target(text), -90.0, 0.1);
  rig->modeling->ball_sighting->y() += 2 * KICK_BALL_SIDE;
  EXPECT_LT(search_turn(), 0.0);
  rig->modeling->is_ball_visible = true;
  next();
  EXPECT_TRUE(dm->ball_seen);
  rig->modeling->is_ball_visible = false;
  rig->perception.clock += 3.5;
  EXPECT_GT(search_turn(), 0.0);
  EXPECT_NEAR(head_yaw_target(text), 90.0, 0.1);
}

TEST_F(AttackDecisions, AfterTheOwnSetPlayTheSecondNearestCarriesInsteadOfTheTaker) {
  // player 5 is second nearest; player 7 the nearest, taking the team's kick-in
  make_attacker(5, -10.0, 0.0);
  rig->modeling->ball_abs_pos = {-8.0, 0.0, 0.11};
  rig->modeling->players_pos[6] = {-8.5, 0.0, 0.6};
  rig->perception.playmode = "KickIn_Left";
  next();
  EXPECT_EQ(dm->closest, 7);
  EXPECT_EQ(dm->last_branch, Branch::SUPPORT);
  // the taker has touched the ball: play goes on, and player 5 goes to the ball until the bar has run out
  rig->perception.playmode = "PlayOn";
  next();
  EXPECT_EQ(dm->last_branch, Branch::NEAREST);
  rig->perception.clock += 5.0;
  next();
  EXPECT_EQ(dm->last_branch, Branch::SUPPORT);
}

TEST_F(Decisions, TheAttackingRulesNeedTheKickFile) {
  PlayerRig player;
  EXPECT_THROW(
      DecisionMaker(player.perception, *player.modeling, player.action, 5, quick_data_files(dir), Tactics::ATTACK),
      DataFileError);
}

}  // namespace

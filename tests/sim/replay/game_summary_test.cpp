// Tests the summary of a recorded game: goals, ball travel, and per team the walk, falls, get-ups, time fallen, the
// kicks and the rules.
#include "sim/replay/game_summary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "represetations/t1_joints.hpp"

namespace {

constexpr double TOLERANCE = 1e-9;

sim::RecordedRobot robot(const char* team, int number, bool left, double x, double y, bool fallen) {
  sim::RecordedRobot r;
  r.team = team;
  r.number = number;
  r.left = left;
  r.pos = {x, y, fallen ? 0.1 : 0.66};
  r.fallen = fallen;
  return r;
}

// ten frames 0.1 s apart: Tavrelings 2 walks 0.05 m a frame and is beamed 10 m at frame 5; Rivals 4 falls at
// frame 3 and stands again at frame 6; the ball rolls 0.5 m a frame until the left team scores at frame 4, then
// lies at the centre spot; the right team scores at frame 8
sim::Record game() {
  sim::Record record;
  record.team_left = "Tavrelings";
  record.team_right = "Rivals";
  for (int k = 0; k < 10; ++k) {
    sim::RecordedFrame f;
    f.time = 1.0 + 0.1 * k;
    f.playmode = "PlayOn";
    f.goals_left = k >= 4 ? 1 : 0;
    f.goals_right = k >= 8 ? 1 : 0;
    f.ball = k < 4 ? Eigen::Vector3d(20.0 + 0.5 * k, 0, 0.11) : Eigen::Vector3d(0, 0, 0.11);
    const double x = (k >= 5 ? -20.0 : -10.0) + 0.05 * k;
    f.robots.push_back(robot("Tavrelings", 2, true, x, 1.0, false));
    f.robots.push_back(robot("Rivals", 4, false, 3.0, 0.0, k >= 3 && k < 6));
    // a robot seen in one frame only counts, but travels nowhere
    if (k == 9) f.robots.push_back(robot("Rivals", 5, false, 8.0, 0.0, false));
    record.frames.push_back(f);
  }
  return record;
}

TEST(GameSummary, CountsGoalsTravelAndFalls) {
  const sim::GameSummary s = sim::summarize(game());
  EXPECT_NEAR(s.seconds, 1.9, TOLERANCE);
  EXPECT_EQ(s.goals_left, 1);
  EXPECT_EQ(s.goals_right, 1);
  ASSERT_EQ(s.goals.size(), 2u);
  EXPECT_NEAR(s.goals[0].time, 1.4, TOLERANCE);
  EXPECT_EQ(s.goals[0].team, "Tavrelings");
  EXPECT_TRUE(s.goals[0].left);
  EXPECT_NEAR(s.goals[1].time, 1.8, TOLERANCE);
  EXPECT_EQ(s.goals[1].team, "Rivals");
  // 3 rolls of 0.5 m; the jump of 21.5 m back to the centre spot in 0.1 s is the referee's placement
  EXPECT_NEAR(s.ball_metres, 1.5, TOLERANCE);
  ASSERT_EQ(s.teams.size(), 2u);
  const sim::TeamSummary& left = s.teams[0];
  EXPECT_EQ(left.name, "Tavrelings");
  EXPECT_EQ(left.robots, 1);
  // 9 steps of 0.05 m, less the one with the beam: 8 * 0.05 = 0.4 m
  EXPECT_NEAR(left.metres_walked, 0.4, TOLERANCE);
  EXPECT_EQ(left.falls, 0);
  const sim::TeamSummary& right = s.teams[1];
  EXPECT_EQ(right.name, "Rivals");
  EXPECT_EQ(right.robots, 2);
  EXPECT_EQ(right.falls, 1);
  EXPECT_EQ(right.get_ups, 1);
  // fallen in frames 3, 4 and 5: three intervals of 0.1 s begin fallen
  EXPECT_NEAR(right.seconds_fallen, 0.3, TOLERANCE);
  EXPECT_NEAR(right.metres_walked, 0.0, TOLERANCE);
}

TEST(GameSummary, TextHasTheScoreTheGoalsAndATeamTable) {
  const std::string text = sim::summary_text(sim::summarize(game()));
  EXPECT_EQ(text.rfind("Tavrelings 1 : 1 Rivals   after 1.9 s of game time\n", 0), 0u) << text;
  EXPECT_NE(text.find("goals: 1.4 s Tavrelings, 1.8 s Rivals\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ball travelled 2 m\n"), std::string::npos) << text;
  EXPECT_NE(text.find("team             robots    walked  falls  get-ups   fallen\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Rivals                2       0 m      1        1    0.3 s\n"), std::string::npos) << text;
}

TEST(GameSummary, AScoreThatJumpsIsOneEntryPerFrame) {
  sim::Record record = game();
  for (std::size_t k = 0; k < record.frames.size(); ++k) record.frames[k].goals_left = k % 2 == 1 ? 1'000'000 : 0;
  const sim::GameSummary s = sim::summarize(record);
  ASSERT_EQ(s.goals.size(), 5u + 1u);
  EXPECT_EQ(s.goals[0].count, 1'000'000);
  EXPECT_NEAR(s.goals[0].time, 1.1, TOLERANCE);
  const std::string text = sim::summary_text(s);
  EXPECT_NE(text.find("goals: 1.1 s Tavrelings (1000000 goals), 1.3 s Tavrelings (1000000 goals),"), std::string::npos)
      << text;
  EXPECT_LT(text.size(), 1000u);
}

TEST(GameSummary, TeamNamesAreWrittenAsATerminalShowsThem) {
  sim::Record record = game();
  record.team_left = "Tav\x1b[2Jrelings";
  record.team_right = "Riv\aals";
  for (sim::RecordedFrame& f : record.frames) {
    f.robots[0].team = record.team_left;
    f.robots[1].team = record.team_right;
  }
  const std::string text = sim::summary_text(sim::summarize(record));
  EXPECT_EQ(text.rfind("Tav\\x1B[2Jrelings 1 : 1 Riv\\x07als ", 0), 0u) << text;
  EXPECT_NE(text.find("goals: 1.4 s Tav\\x1B[2Jrelings, 1.8 s Riv\\x07als\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nRiv\\x07als  "), std::string::npos) << text;
  for (const char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << text;
}

TEST(GameSummary, OneTeamWithoutGoals) {
  sim::Record record = game();
  record.team_right.clear();
  for (sim::RecordedFrame& f : record.frames) {
    f.goals_left = f.goals_right = 0;
    f.robots.resize(1);
  }
  const sim::GameSummary s = sim::summarize(record);
  ASSERT_EQ(s.teams.size(), 1u);
  const std::string text = sim::summary_text(s);
  EXPECT_EQ(text.rfind("Tavrelings 0 : 0 (no right team)", 0), 0u) << text;
  EXPECT_NE(text.find("goals: none\n"), std::string::npos);
}

// What a kick and a push look like in a record of 0.1 s a frame: the ball at rest in front of the right foot of
// Tavrelings 2 (standing at `gap` metres behind it, facing +x) rises to `ball_speed` between frames 2 and 3 and
// rolls for 0.2 s; the robot's right hip pitch turns by `swing` [rad] over that step (with the leg's 0.53 m, a
// foot speed of about 5.3 m/s a radian), Rivals 4 beside the ball swinging nothing; `joints` false: a record
// without joint angles (older records)
struct KickRow {
  const char* name;
  double ball_speed;  // [m/s]
  double gap;         // [m] torso to ball
  double swing;       // [rad] over the step of the ball's rise
  bool joints;
  int kicks_left;
  int kicks_right;
  friend void PrintTo(const KickRow& row, std::ostream* out) { *out << row.name; }
};

sim::Record kick_snippet(const KickRow& row) {
  sim::Record record;
  record.team_left = "Tavrelings";
  record.team_right = "Rivals";
  const Eigen::Vector3d rest(0.0, -0.1, 0.11);
  for (int k = 0; k < 7; ++k) {
    sim::RecordedFrame f;
    f.time = 1.0 + 0.1 * k;
    f.playmode = "PlayOn";
    f.ball = rest + Eigen::Vector3d(0.1 * row.ball_speed * std::clamp(k - 2, 0, 2), 0, 0);
    sim::RecordedRobot kicker = robot("Tavrelings", 2, true, -row.gap, 0.0, false);
    sim::RecordedRobot other = robot("Rivals", 4, false, 0.0, 0.45, false);
    if (row.joints) {
      kicker.joints = other.joints = t1::DEFAULT_POSE;
      (*kicker.joints)[JointsList::RIGHT_HIP_PITCH] -= k >= 3 ? row.swing : 0.0;
    }
    f.robots = {kicker, other};
    record.frames.push_back(f);
  }
  return record;
}

class KickOrPush : public ::testing::TestWithParam<KickRow> {};

TEST_P(KickOrPush, ByTheBallAndTheFootNearIt) {
  const sim::GameSummary s = sim::summarize(kick_snippet(GetParam()));
  ASSERT_EQ(s.teams.size(), 2u);
  EXPECT_EQ(s.teams[0].kicks, GetParam().kicks_left);
  EXPECT_EQ(s.teams[1].kicks, GetParam().kicks_right);
  ASSERT_EQ(s.kicks.size(), static_cast<std::size_t>(GetParam().kicks_left + GetParam().kicks_right));
  if (!s.kicks.empty()) {
    EXPECT_NEAR(s.kicks[0].time, 1.2, TOLERANCE);
    // rolled for two steps
    EXPECT_NEAR(s.kicks[0].metres, 0.2 * GetParam().ball_speed, TOLERANCE);
    EXPECT_NEAR(s.teams[s.kicks[0].left ? 0 : 1].longest_kick, s.kicks[0].metres, TOLERANCE);
  }
  // what the rule saw, as sim_replay --kicks lists it: the kicker or the nearest robot, with its foot's speed
  ASSERT_EQ(s.rises.size(), GetParam().ball_speed >= sim::KICK_SPEED ? 1u : 0u);
  if (!s.rises.empty()) {
    EXPECT_NEAR(s.rises[0].ball_speed, GetParam().ball_speed, 1e-6);
    EXPECT_EQ(s.rises[0].kick, !s.kicks.empty());
    EXPECT_EQ(s.rises[0].foot_speed < 0.0, !GetParam().joints);
  }
}

TEST(GameSummary, ListsTheRisesTheKickRuleLookedAt) {
  const std::string text = sim::rises_text(sim::summarize(kick_snippet({"hard_push", 3.2, 0.30, 0.19, true, 0, 0})));
  EXPECT_EQ(text.rfind("rises of the ball to 2.9 m/s or more with a robot within 0.8 m", 0), 0u) << text;
  EXPECT_NE(text.find("\n   1.2 s   3.20 m/s  Tavrelings 2           0.99 m/s  -\n"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Rows, KickOrPush,
                         ::testing::Values(
                             // the player's kick: the ball at 3-5.6 m/s, the foot at 1.9-3.3 m/s
                             KickRow{"kick", 4.5, 0.35, 0.45, true, 1, 0},
                             KickRow{"weakest_kick_counted", 3.0, 0.35, 0.38, true, 1, 0},
                             // a walk that runs into the ball: the ball as fast as a kick's, the foot at a walk's 1 m/s
                             KickRow{"hard_push", 3.2, 0.30, 0.19, true, 0, 0},
                             // the foot swung, the ball hardly went: a walk's push at its fastest
                             KickRow{"push_of_a_swinging_foot", 2.7, 0.30, 0.45, true, 0, 0},
                             // a record without joints tells by the ball alone
                             KickRow{"kick_in_an_older_record", 4.5, 0.35, 0.45, false, 1, 0},
                             KickRow{"push_in_an_older_record", 2.7, 0.30, 0.0, false, 0, 0},
                             // a ball sent off fast with the kicker further than KICK_REACH: the Rivals robot beside
                             // it, which swung nothing, did not kick it
                             KickRow{"kicker_out_of_reach", 4.5, 0.9, 0.45, true, 0, 0},
                             // no joints: the nearest robot within reach is taken
                             KickRow{"out_of_reach_in_an_older_record", 4.5, 0.9, 0.45, false, 0, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

// the last robot to kick the ball or touch it before a goal scored it: for its team, or an own goal
TEST(GameSummary, NamesTheScorerOfAGoal) {
  for (const bool left : {true, false}) {
    sim::Record record = kick_snippet({"kick", 4.5, 0.35, 0.45, true, 1, 0});
    for (std::size_t k = 5; k < record.frames.size(); ++k)
      (left ? record.frames[k].goals_left : record.frames[k].goals_right) = 1;
    const sim::GameSummary s = sim::summarize(record);
    ASSERT_EQ(s.goals.size(), 1u);
    EXPECT_EQ(s.goals[0].scorer, 2);
    EXPECT_TRUE(s.goals[0].scorer_left);
    const std::string text = sim::summary_text(s);
    EXPECT_NE(text.find(left ? "goals: 1.5 s Tavrelings 2\n" : "goals: 1.5 s Rivals (own goal by Tavrelings 2)\n"),
              std::string::npos)
        << text;
  }
  // nobody near the ball: no scorer is named
  EXPECT_EQ(sim::summarize(game()).goals[0].scorer, 0);
}

// a ball at rest at (0, 0) until frame 2, kicked there by Tavrelings 2 beside it to 3 m/s, slowing down to rest at
// frame 8; pushed by Rivals 4 at 1 m/s (not a kick) in frames 10 and 11; kicked by nobody near (a robot 1 m away)
// at frame 13
sim::Record kicks() {
  sim::Record record;
  record.team_left = "Tavrelings";
  record.team_right = "Rivals";
  const double ball_x[] = {0, 0, 0, 0.3, 0.55, 0.75, 0.9, 1.0, 1.005, 1.005, 1.105, 1.205, 1.205, 1.205, 1.5};
  for (int k = 0; k < 15; ++k) {
    sim::RecordedFrame f;
    f.time = 1.0 + 0.1 * k;
    f.playmode = "PlayOn";
    f.ball = Eigen::Vector3d(ball_x[k], 0, 0.11);
    f.robots.push_back(robot("Tavrelings", 2, true, -0.4, 0.0, false));
    f.robots.push_back(robot("Rivals", 4, false, k >= 9 && k < 12 ? ball_x[k] + 0.3 : 5.0, 0.0, false));
    if (k == 12) f.robots[0].pos.x() = 0.2;  // 1 m from the ball
    record.frames.push_back(f);
  }
  return record;
}

TEST(GameSummary, CountsTheKicksOfEachTeamAndHowFarTheyWent) {
  const sim::GameSummary s = sim::summarize(kicks(), "attack", "default");
  ASSERT_EQ(s.teams.size(), 2u);
  EXPECT_EQ(s.teams[0].kicks, 1);
  EXPECT_NEAR(s.teams[0].kick_metres, 1.005, TOLERANCE);
  EXPECT_NEAR(s.teams[0].longest_kick, 1.005, TOLERANCE);
  EXPECT_EQ(s.teams[0].rules, "attack");
  EXPECT_EQ(s.teams[1].kicks, 0);
  EXPECT_EQ(s.teams[1].rules, "default");
  const std::string text = sim::summary_text(s);
  EXPECT_NE(text.find("team              kicks       kicked      longest  rules\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Tavrelings            1          1 m        1.0 m  attack\n"), std::string::npos) << text;
  // rules not given show as a dash
  EXPECT_NE(sim::summary_text(sim::summarize(kicks())).find("Rivals                0          0 m        0.0 m  -\n"),
            std::string::npos);
}

// one robot's torso heights, 0.1 s apart from 1.0 s on, as the server records them (fallen below 0.3 m)
sim::Record heights(const std::vector<double>& z) {
  sim::Record record;
  record.team_left = "Tavrelings";
  for (std::size_t k = 0; k < z.size(); ++k) {
    sim::RecordedFrame f;
    f.time = 1.0 + 0.1 * static_cast<double>(k);
    f.playmode = "PlayOn";
    sim::RecordedRobot r = robot("Tavrelings", 2, true, 0.0, 0.0, z[k] < 0.3);
    r.pos.z() = z[k];
    f.robots.push_back(r);
    record.frames.push_back(f);
  }
  return record;
}

// the heights `z` repeated `n` times
std::vector<double> times(int n, double z) { return std::vector<double>(static_cast<std::size_t>(n), z); }

std::vector<double> joined(std::initializer_list<std::vector<double>> parts) {
  std::vector<double> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct FallRow {
  const char* name;
  std::vector<double> z;  // [m] torso heights
  int falls;
  int get_ups;
  double seconds_down;  // [s]
  friend void PrintTo(const FallRow& row, std::ostream* out) { *out << row.name; }
};

class FallsOnce : public ::testing::TestWithParam<FallRow> {};

// a fall lasts from below 0.3 m until the robot stood above 0.55 m for 1 s (t1::FallRule): a get-up that rises
// past 0.3 m and sinks again is one fall, not one a sink (the summary counted 3 falls and 3 get-ups for the first row)
TEST_P(FallsOnce, ByTheFallRuleOverTheRecord) {
  sim::Record record = heights(GetParam().z);
  sim::mark_downs(record);
  const sim::GameSummary s = sim::summarize(record);
  ASSERT_EQ(s.teams.size(), 1u);
  EXPECT_EQ(s.teams[0].falls, GetParam().falls);
  EXPECT_EQ(s.teams[0].get_ups, GetParam().get_ups);
  EXPECT_NEAR(s.teams[0].seconds_fallen, GetParam().seconds_down, TOLERANCE);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FallsOnce,
    ::testing::Values(
        // down from frame 3 until it has been above 0.55 m for 1 s (frames 11 to 21)
        FallRow{"rises_and_sinks_in_one_get_up",
                joined({times(3, 0.66), times(3, 0.2), {0.35, 0.25, 0.4, 0.2, 0.5}, times(12, 0.66)}), 1, 1, 1.8},
        FallRow{"stands_half_a_second_and_sinks",
                joined({times(3, 0.66), times(2, 0.2), times(5, 0.6), times(2, 0.2), times(12, 0.66)}), 1, 1, 1.9},
        FallRow{"falls_again_after_standing", joined({times(3, 0.66), times(2, 0.2), times(12, 0.66), times(2, 0.2)}),
                2, 1, 1.2 + 0.1},
        FallRow{"starts_lying", joined({times(3, 0.2), times(12, 0.66)}), 0, 1, 1.3},
        FallRow{"never_falls", times(20, 0.66), 0, 0, 0.0}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

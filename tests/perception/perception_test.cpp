// Tests the perception snapshot: extraction of every perceptor, side normalisation, and the failures of taking
// in a message, one row each (the player's report of them is checked through the program by the fault-injection
// table).
#include "perception/perception.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "modeling/modeling.hpp"
#include "modeling/projection.hpp"
#include "tests/support/fake_server.hpp"
#include "tests/support/server_messages.hpp"
#include "utils/errors.hpp"

namespace {

// heap allocations counted while `counting` is set (operator new below)
bool counting = false;
// Plain variables do, as the counted loop runs in the test's own thread. Constant initial values
// matter: operator new is already called while the strings and case tables of this file are built,
// and it reads the flag then.
std::size_t allocations = 0;

std::string read_data_file(const std::string& name) {
  // A file that cannot be opened raises no error here; the text simply comes back empty.
  std::ifstream file(std::string(PLAYER_TEST_DATA_DIR) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// `text` with `from` replaced by `to` (which must occur)
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced. A short piece such as "(vx 0.10)" must therefore occur
  // first in joint he2, because the expected failure texts name that joint.
  const std::size_t at = text.find(from);
  // ASSERT_NE cannot stand in a function that returns a value. On a miss the text comes back
  // unchanged, so the case built from it also ends with "no failure".
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// a snapshot on a link that is never connected: messages are handed to take_in
class Snapshot : public ::testing::Test {
 protected:
  // Declared before the snapshot that is built on it, so it is also destroyed after it.
  Communication link{"127.0.0.1", 1};
  Perception perception{link};
};

TEST_F(Snapshot, RealisticMessageFillsEveryField) {
  perception.take_in(read_data_file("server_message.txt"));
  const Perception& p = perception;
  ASSERT_EQ(p.joints_pos.positions.size(), 23u);
  ASSERT_EQ(p.joints_pos.speeds.size(), 23u);
  // he1 and he2 come first: head yaw and pitch as sent, in degrees
  EXPECT_EQ(p.joints_pos.positions[0], 12.5);
  EXPECT_EQ(p.joints_pos.positions[1], -20.0);
  EXPECT_EQ(p.joints_pos.speeds[0], -14.09);
  EXPECT_EQ(p.joints_pos.positions[22], 35.33);
  EXPECT_EQ(p.torso_pos, Eigen::Vector3d(-8.412, 1.207, 0.652));
  EXPECT_EQ(p.gyro_pos, Eigen::Vector3d(0.41, -1.27, 0.08));
  EXPECT_EQ(p.acc, Eigen::Vector3d(0.12, -0.05, 9.79));
  // on the left the orientation stays as received, not scaled to unit length
  EXPECT_EQ(p.quat_pos, Eigen::Vector4d(0.99813, 0.01231, -0.02174, 0.05712));
  ASSERT_TRUE(p.ball_pos);
  EXPECT_EQ(*p.ball_pos, Eigen::Vector3d(4.21, -8.30, -19.50));
  EXPECT_EQ(p.time, 187.34);
  EXPECT_EQ(p.sim_time, 146.52);
  EXPECT_EQ(p.clock, 146.52);
  EXPECT_EQ(p.playmode, "PlayOn");
  EXPECT_EQ(p.my_side, "left");
  ASSERT_EQ(p.players_dict.size(), 6u);
  EXPECT_EQ(p.players_dict[0].find("team")->text(), "Tavrelings");
  EXPECT_EQ(p.players_dict[0].find("id")->integer(), 2);
  EXPECT_EQ(p.players_dict[5].find("team")->text(), "Opponents");
  EXPECT_EQ(p.players_dict[5].find("id")->integer(), 9);
  EXPECT_EQ(p.perception_dict.find("FRP")->size(), 2u);
}

struct SideCase {
  const char* name;
  const char* team_left;
  Eigen::Vector3d torso;
  Eigen::Vector4d quat;
  const char* side;
  Eigen::Vector3d expected_torso;
  Eigen::Vector4d expected_quat;
  const char* own_team = "Tavrelings";  // the team name the player registered with
};

class SideNormalisation : public ::testing::TestWithParam<SideCase> {};

TEST_P(SideNormalisation, TurnsThePoseIntoTheTeamFrame) {
  const SideCase& c = GetParam();
  MessageScene scene;
  scene.team_left = c.team_left;
  for (int i = 0; i < 3; ++i) scene.torso[i] = c.torso[i];
  for (int i = 0; i < 4; ++i) scene.quat[i] = c.quat[i];
  Communication link("127.0.0.1", 1);
  Perception perception(link);
  // Has to come before take_in, since the side is decided there by comparing this name with the
  // left team in the message.
  perception.team_name = c.own_team;
  perception.take_in(server_message(scene));
  EXPECT_EQ(perception.my_side, c.side);
  // Exact even on the right side: the turn only flips the signs of x and y, and -0.0 compares
  // equal to 0.0.
  EXPECT_EQ(perception.torso_pos, c.expected_torso);
  // The orientation needs a tolerance, because on the right side it is scaled to unit length first
  // and that division rounds.
  EXPECT_TRUE(perception.quat_pos.isApprox(c.expected_quat, 1e-12)) << perception.quat_pos.transpose();
  // A second check that does not rest on the component formula: half a turn about z negates the
  // first two rows of the rotation matrix. A quaternion and its negative give the same matrix, so
  // the signs themselves are checked only by the comparison above.
  if (std::string(c.side) == "right") {
    // the turned orientation's matrix is the unit orientation's with its first two rows negated
    const Eigen::Matrix3d turned = Eigen::Vector3d(-1, -1, 1).asDiagonal() * quat_to_R(c.quat.normalized());
    EXPECT_TRUE(quat_to_R(perception.quat_pos).isApprox(turned, 1e-12));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SideNormalisation,
    ::testing::Values(
        // left: exactly as received, the orientation (2, 0, 0, 0) included
        SideCase{
            "left_as_received", "Tavrelings", {1.0, 2.0, 0.5}, {2, 0, 0, 0}, "left", {1.0, 2.0, 0.5}, {2, 0, 0, 0}},
        // right: (w, x, y, z) -> (-z, -y, x, w) of the unit quaternion
        SideCase{
            "right_identity", "Opponents", {1.0, 2.0, 0.5}, {1, 0, 0, 0}, "right", {-1.0, -2.0, 0.5}, {0, 0, 0, 1}},
        SideCase{"right_scaled", "Opponents", {1.0, 2.0, 0.5}, {0, 0, 0, 2}, "right", {-1.0, -2.0, 0.5}, {-1, 0, 0, 0}},
        SideCase{"right_general",
                 "Opponents",
                 {-3.0, 0.0, 0.6},
                 {0.5, 0.5, 0.5, 0.5},
                 "right",
                 {3.0, -0.0, 0.6},
                 {-0.5, -0.5, 0.5, 0.5}},
        // another team on the left; the comparison is exact
        SideCase{"other_team_left", "test", {1.0, 2.0, 0.5}, {1, 0, 0, 0}, "right", {-1.0, -2.0, 0.5}, {0, 0, 0, 1}},
        SideCase{"other_case", "tavrelings", {1.0, 2.0, 0.5}, {1, 0, 0, 0}, "right", {-1.0, -2.0, 0.5}, {0, 0, 0, 1}},
        // the side follows the player's own team name, whatever it is
        SideCase{
            "own_name_left", "Rivals", {1.0, 2.0, 0.5}, {2, 0, 0, 0}, "left", {1.0, 2.0, 0.5}, {2, 0, 0, 0}, "Rivals"},
        SideCase{"own_name_right",
                 "Tavrelings",
                 {1.0, 2.0, 0.5},
                 {1, 0, 0, 0},
                 "right",
                 {-1.0, -2.0, 0.5},
                 {0, 0, 0, 1},
                 "Rivals"}),
    [](const auto& row) { return row.param.name; });

struct ClockCase {
  const char* name;
  std::string message;
  std::optional<double> sim_time;  // [s]
  double time;                     // [s]
  double clock;                    // [s]
};

class Clocks : public ::testing::TestWithParam<ClockCase> {};

TEST_P(Clocks, SimulationTimeFromTimeNowAndTheClockFallingBackToThePlayTime) {
  Communication link("127.0.0.1", 1);
  Perception perception(link);
  perception.take_in(GetParam().message);
  EXPECT_EQ(perception.sim_time, GetParam().sim_time);
  EXPECT_EQ(perception.time, GetParam().time);
  EXPECT_EQ(perception.clock, GetParam().clock);
}

// a scene's message at play time t, with the simulation time now (nothing: no time -> now at all)
std::string clock_message(double t, std::optional<double> now) {
  MessageScene scene;
  scene.time = t;
  scene.now = now;
  scene.sim_clock = now.has_value();
  return server_message(scene);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Clocks,
    ::testing::Values(ClockCase{"both_clocks_running", clock_message(12.5, 1012.5), 1012.5, 12.5, 1012.5},
                      // the real server's play clock: (t 0.0) in every message; the clock is the simulation time
                      ClockCase{"play_clock_standing_still", clock_message(0.0, 480.04), 480.04, 0.0, 480.04},
                      ClockCase{"simulation_clock_at_zero", clock_message(7.0, 0.0), 0.0, 7.0, 0.0},
                      ClockCase{"no_time", clock_message(12.5, std::nullopt), std::nullopt, 12.5, 12.5},
                      ClockCase{"time_without_content",
                                replaced(clock_message(3.0, 480.0), "(time (now 480.00))", "(time)"), std::nullopt, 3.0,
                                3.0},
                      ClockCase{"time_without_now", replaced(clock_message(3.0, 480.0), "(now 480.00)", "(step 0.02)"),
                                std::nullopt, 3.0, 3.0},
                      ClockCase{"now_as_whole_number", replaced(clock_message(0.0, 480.0), "(now 480.00)", "(now 480)"),
                                480.0, 0.0, 480.0},
                      // as every reading, the first values are the reading
                      ClockCase{"now_with_two_values",
                                replaced(clock_message(0.0, 480.0), "(now 480.00)", "(now 480.02 9)"), 480.02, 0.0,
                                480.02}),
    [](const auto& row) { return row.param.name; });

// the readings refill every message; the clock follows the reading, from 480 s to 2.5 s no step back and from
// 2.5 s to 480.04 s one of MAX_CLOCK_STEP
TEST_F(Snapshot, EveryMessageRefillsTheClocks) {
  perception.take_in(clock_message(0.0, 480.0));
  EXPECT_EQ(perception.clock, 480.0);
  perception.take_in(clock_message(2.5, std::nullopt));
  EXPECT_EQ(perception.sim_time, std::nullopt);
  EXPECT_EQ(perception.time, 2.5);
  EXPECT_EQ(perception.clock, 480.0);
  perception.take_in(clock_message(0.0, 480.04));
  EXPECT_EQ(perception.sim_time, 480.04);
  EXPECT_EQ(perception.clock, 481.0);
}

struct ClockRun {
  const char* name;
  std::vector<double> now;    // [s] time -> now of successive messages
  std::vector<double> clock;  // [s] the clock after each
  friend void PrintTo(const ClockRun& row, std::ostream* out) { *out << row.name; }
};

class ClockRuns : public ::testing::TestWithParam<ClockRun> {};

// the clock goes as the server's does, but never back and never by more than MAX_CLOCK_STEP a message
TEST_P(ClockRuns, FollowTheReadingWithoutGoingBackOrLeapingAhead) {
  Communication link("127.0.0.1", 1);
  Perception perception(link);
  std::vector<double> clock;
  for (const double now : GetParam().now) {
    perception.take_in(clock_message(0.0, now));
    clock.push_back(perception.clock);
  }
  ASSERT_EQ(clock.size(), GetParam().clock.size());
  for (std::size_t k = 0; k < clock.size(); ++k) EXPECT_NEAR(clock[k], GetParam().clock[k], 1e-9) << "message " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockRuns,
    ::testing::Values(ClockRun{"steady", {100.0, 100.02, 100.04}, {100.0, 100.02, 100.04}},
                      ClockRun{"back_100_s_once", {200.0, 200.02, 100.04, 100.06}, {200.0, 200.02, 200.02, 200.04}},
                      ClockRun{"ahead_100_s_once", {100.0, 100.02, 200.04, 200.06}, {100.0, 100.02, 101.02, 101.04}},
                      ClockRun{"ahead_within_the_bound", {100.0, 100.5, 101.5}, {100.0, 100.5, 101.5}},
                      ClockRun{"standing_still", {100.0, 100.0, 100.0}, {100.0, 100.0, 100.0}}),
    [](const auto& row) { return std::string(row.param.name); });

struct SeeCase {
  const char* name;
  std::optional<std::string> see;  // content of See; nothing: no See at all
  std::optional<Eigen::Vector3d> ball;
  std::vector<std::int64_t> player_ids;  // 0 for an empty entry
};

class SeenObjects : public ::testing::TestWithParam<SeeCase> {};

TEST_P(SeenObjects, GiveBallReadingAndPlayerEntries) {
  MessageScene scene;
  // The default scene sees a ball, so its own objects are switched off. Otherwise the row no_See,
  // which gives no content, would still send a See.
  scene.ball_seen = false;
  scene.teammates = scene.opponents = 0;
  scene.see = GetParam().see;
  Communication link("127.0.0.1", 1);
  Perception perception(link);
  perception.take_in(server_message(scene));
  // Compares two optionals: both empty counts as equal, one empty as different, and two readings
  // must match exactly.
  EXPECT_EQ(perception.ball_pos, GetParam().ball);
  std::vector<std::int64_t> ids;
  // The empty check has to come first, as an entry without content has no id to dereference.
  for (const Value& entry : perception.players_dict) ids.push_back(entry.is_empty() ? 0 : *entry.find("id")->integer());
  EXPECT_EQ(ids, GetParam().player_ids);
}

// No See, an empty See, and a B without pol all mean that the ball is not seen, and none of them
// is a failure. A pol that is present but too short is one, as the TakeInFailure table shows,
// while a fourth value is dropped. A single P still gives a list with one entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeenObjects,
    ::testing::Values(SeeCase{"no_See", std::nullopt, std::nullopt, {}},
                      SeeCase{"See_without_content", "", std::nullopt, {}},
                      SeeCase{"one_P_no_B", "(P (team Tavrelings) (id 2))", std::nullopt, {2}},
                      SeeCase{"two_P_in_order", "(P (team X) (id 5)) (P (team Y) (id 3))", std::nullopt, {5, 3}},
                      SeeCase{"empty_P", "(P)", std::nullopt, {0}},
                      SeeCase{"B_without_pol", "(B (dist 3))", std::nullopt, {}},
                      SeeCase{"B_without_content", "(B)", std::nullopt, {}},
                      SeeCase{"B_read_as_doubles", "(B (pol 3 -10 5))", Eigen::Vector3d(3, -10, 5), {}},
                      SeeCase{"B_extra_values_left_out", "(B (pol 1 2 3 4))", Eigen::Vector3d(1, 2, 3), {}}),
    [](const auto& row) { return row.param.name; });

// the perceptors every message needs, around the given joint perceptors
std::string message_with_joints(const std::string& joints) {
  // Only the parts that take_in insists on are here. The perceptors leave out the (n torso) that a
  // full message carries, so the name is not needed. The left team is the own one by default,
  // which keeps the pose as received.
  return "(GS (t 0) (pm PlayOn) (tl Tavrelings))(GYR (rt 0 0 0))(ACC (a 0 0 9.81))(pos (p 0 0 0.5))"
         "(quat (q 1 0 0 0))" +
         joints;
}

TEST_F(Snapshot, JointsKeepOrderOfArrivalAndARepeatedNameReplacesInPlace) {
  // Joint a arrives again after b. Its new values 5 and 6 take over the first slot, giving a, b
  // and not a, b, a. Head yaw and pitch are found by index, so a repeated joint must not shift the
  // others.
  perception.take_in(message_with_joints("(HJ (n a) (ax 1) (vx 2))(HJ (n b) (ax 3) (vx 4))(HJ (n a) (ax 5) (vx 6))"));
  EXPECT_EQ(perception.joints_pos.positions, (std::vector<double>{5, 3}));
  EXPECT_EQ(perception.joints_pos.speeds, (std::vector<double>{6, 4}));
  // one HJ is a list of one; no HJ, no joints; a time sent as a whole number is the double 0.0
  perception.take_in(message_with_joints("(HJ (ax 7) (vx 8) (n he1))"));
  // The vector shrinks from two joints to one: each message replaces the joints of the one before,
  // nothing is merged. The name stands last in this entry, so the order inside an HJ does not
  // matter.
  EXPECT_EQ(perception.joints_pos.positions, (std::vector<double>{7}));
  perception.take_in(message_with_joints(""));
  // Both vectors must be emptied as well, or angles from an earlier message would pass for current
  // ones.
  EXPECT_TRUE(perception.joints_pos.positions.empty());
  EXPECT_TRUE(perception.joints_pos.speeds.empty());
  EXPECT_EQ(perception.time, 0.0);
}

TEST_F(Snapshot, HeadAnglesAreJointsZeroAndOne) {
  MessageScene scene;
  // Yaw comes first, then pitch, both in degrees. The different signs make a swapped pair visible.
  scene.head = {{10.0, -20.0}};
  perception.take_in(server_message(scene));
  EXPECT_EQ(perception.joints_pos.positions[0], 10.0);
  EXPECT_EQ(perception.joints_pos.positions[1], -20.0);
  // Setting the head changes the values of two joints and adds none.
  EXPECT_EQ(perception.joints_pos.positions.size(), 23u);
}

struct FailureCase {
  const char* name;
  // An owning string, because most messages are put together at run time from BASE.
  std::string message;
  const char* kind;
  std::string text;  // the whole failure message
};

// Each case gets a fresh snapshot, so nothing left from an earlier good message can stand in for
// the perceptor that is missing.
class TakeInFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TakeInFailure, SaysWhatIsWrongAndWhere) {
  Communication link("127.0.0.1", 1);
  Perception perception(link);
  try {
    perception.take_in(GetParam().message);
    // Reached only when take_in returns normally. FAIL records the failure and returns from the
    // test without throwing, so the handler below does not see it.
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), GetParam().kind);
    // The expected text is a std::string, so this compares characters although what() gives a
    // pointer.
    EXPECT_EQ(failure.what(), GetParam().text);
  }
}

// The default scene as text. The cases below damage one spot of it at a time, so the failure they
// get can be put down to that spot.
const std::string BASE = server_message();
// These pieces must match the output of server_message to the last digit; replaced() reports a
// mismatch when a default or the number format changes.
const std::string POS = "(pos (n torso) (p -10.000 0.000 0.660))";
const std::string HE2 = "(HJ (n he2) (ax -2.50) (vx 0.10))";

INSTANTIATE_TEST_SUITE_P(
    Cases, TakeInFailure,
    ::testing::Values(
        FailureCase{"no_pos", replaced(BASE, POS, ""), "MissingPerceptor", "missing perceptor pos -> p"},
        FailureCase{"pos_without_p", replaced(BASE, POS, "(pos (n torso))"), "MissingPerceptor",
                    "missing perceptor pos -> p"},
        FailureCase{"no_GYR", replaced(BASE, "(GYR (n torso) (rt 0.12 -0.34 0.05))", ""), "MissingPerceptor",
                    "missing perceptor GYR -> rt"},
        FailureCase{"ACC_without_a", replaced(BASE, "(a 0.03 -0.02 9.81)", ""), "MissingPerceptor",
                    "missing perceptor ACC -> a"},
        FailureCase{"no_quat", replaced(BASE, "(quat (n torso) (q 1.000000 0.000000 0.000000 0.000000))", ""),
                    "MissingPerceptor", "missing perceptor quat -> q"},
        FailureCase{"GS_without_t", replaced(BASE, "(t 0.00) ", ""), "MissingPerceptor", "missing perceptor GS -> t"},
        FailureCase{"no_GYR_rt", replaced(BASE, "(rt ", "(rx "), "MissingPerceptor", "missing perceptor GYR -> rt"},
        FailureCase{"no_ACC", replaced(BASE, "(ACC (n torso) (a 0.03 -0.02 9.81))", ""), "MissingPerceptor",
                    "missing perceptor ACC -> a"},
        FailureCase{"no_quat_q", replaced(BASE, "(q ", "(r "), "MissingPerceptor", "missing perceptor quat -> q"},
        FailureCase{"no_GS", replaced(BASE, "(GS (t 0.00) (pm PlayOn) (tl Tavrelings))", ""), "MissingPerceptor",
                    "missing perceptor GS -> t"},
        FailureCase{"no_GS_pm", replaced(BASE, "(pm PlayOn) ", ""), "MissingPerceptor", "missing perceptor GS -> pm"},
        FailureCase{"no_GS_tl", replaced(BASE, " (tl Tavrelings)", ""), "MissingPerceptor",
                    "missing perceptor GS -> tl"},
        FailureCase{"joint_without_n", replaced(BASE, HE2, "(HJ (ax -2.50) (vx 0.10))"), "MissingPerceptor",
                    "missing perceptor HJ -> n"},
        FailureCase{"joint_without_ax", replaced(BASE, HE2, "(HJ (n he2) (vx 0.10))"), "MissingPerceptor",
                    "missing perceptor HJ -> ax (joint he2)"},
        FailureCase{"joint_without_vx", replaced(BASE, HE2, "(HJ (n he2) (ax -2.50))"), "MissingPerceptor",
                    "missing perceptor HJ -> vx (joint he2)"},
        FailureCase{"pos_with_two_numbers", replaced(BASE, POS, "(pos (p -10.000 0.000))"), "BadPerceptor",
                    "perceptor pos -> p holds 2 values, should hold 3 numbers"},
        FailureCase{"pos_with_one_number", replaced(BASE, POS, "(pos (p 1))"), "BadPerceptor",
                    "perceptor pos -> p holds the integer 1, should hold 3 numbers"},
        FailureCase{"ball_pol_with_two_numbers", replaced(BASE, "(pol 5.00 10.00 -20.00)", "(pol 5.00 10.00)"),
                    "BadPerceptor", "perceptor See -> B -> pol holds 2 values, should hold 3 numbers"},
        FailureCase{"text_in_a_reading", replaced(BASE, "(p -10.000 0.000", "(p -10.000 x"), "BadPerceptor",
                    "perceptor pos -> p value 2 is the text 'x', should be a number"},
        FailureCase{"map_where_a_list_belongs", replaced(BASE, "(q 1.000000 0.000000 0.000000 0.000000)", "(q (w 1))"),
                    "BadPerceptor", "perceptor quat -> q holds a map, should hold 4 numbers"},
        FailureCase{"time_as_text", replaced(BASE, "(t 0.00)", "(t soon)"), "BadPerceptor",
                    "perceptor GS -> t holds the text 'soon', should hold 1 number"},
        FailureCase{"simulation_time_as_text", replaced(BASE, "(now 1000.00)", "(now soon)"), "BadPerceptor",
                    "perceptor time -> now holds the text 'soon', should hold 1 number"},
        FailureCase{"simulation_time_nan", replaced(BASE, "(now 1000.00)", "(now nan)"), "BadPerceptor",
                    "perceptor time -> now holds the number nan, should hold a finite number"},
        FailureCase{"simulation_time_beyond_double", replaced(BASE, "(now 1000.00)", "(now 1e400)"), "BadPerceptor",
                    "perceptor time -> now holds the number inf, should hold a finite number"},
        FailureCase{"simulation_time_as_a_map", replaced(BASE, "(now 1000.00)", "(now (s 1))"), "BadPerceptor",
                    "perceptor time -> now holds a map, should hold 1 number"},
        FailureCase{"time_as_a_number", replaced(BASE, "(time (now 1000.00))", "(time 1000)"), "BadPerceptor",
                    "perceptor time holds the integer 1000, should be a map with now"},
        FailureCase{"time_twice", BASE + "(time (now 1000.02))", "BadPerceptor",
                    "perceptor time holds a list of 2 values, should be a map with now"},
        FailureCase{"gyroscope_as_a_map", replaced(BASE, "(rt 0.12 -0.34 0.05)", "(rt (x 1) (y 2) (z 3))"),
                    "BadPerceptor", "perceptor GYR -> rt holds a map, should hold 3 numbers"},
        FailureCase{"accelerometer_one_number", replaced(BASE, "(a 0.03 -0.02 9.81)", "(a 9.81)"), "BadPerceptor",
                    "perceptor ACC -> a holds the number 9.81, should hold 3 numbers"},
        FailureCase{"orientation_three_numbers", replaced(BASE, "(q 1.000000 0.000000 0.000000 0.000000)", "(q 1 0 0)"),
                    "BadPerceptor", "perceptor quat -> q holds 3 values, should hold 4 numbers"},
        FailureCase{"ball_as_words", replaced(BASE, "(pol 5.00 10.00 -20.00)", "(pol far left down)"), "BadPerceptor",
                    "perceptor See -> B -> pol value 1 is the text 'far', should be a number"},
        FailureCase{"gyroscope_twice", BASE + "(GYR (n torso) (rt 0 0 0))", "BadPerceptor",
                    "perceptor GYR holds a list of 2 values, should be a map with rt"},
        FailureCase{"joint_angle_as_text", replaced(BASE, "(ax -2.50)", "(ax x)"), "BadPerceptor",
                    "perceptor HJ -> ax of joint he2 holds the text 'x', should be a number"},
        FailureCase{"joint_speed_two_numbers", replaced(BASE, "(vx 0.10)", "(vx 1 2)"), "BadPerceptor",
                    "perceptor HJ -> vx of joint he2 holds a list of 2 values, should be a number"},
        FailureCase{"playmode_as_list", replaced(BASE, "(pm PlayOn)", "(pm Play On)"), "BadPerceptor",
                    "perceptor GS -> pm holds a list of 2 values, should be a play mode name"},
        FailureCase{"pos_twice", BASE + POS, "BadPerceptor",
                    "perceptor pos holds a list of 2 values, should be a map with p"},
        FailureCase{"See_as_atom", replaced(BASE, "(See (B", "(See 1)(Seen (B"), "BadPerceptor",
                    "perceptor See holds the integer 1, should be a map with B"},
        FailureCase{"joint_speed_as_text", replaced(BASE, "(vx 0.10)", "(vx fast)"), "BadPerceptor",
                    "perceptor HJ -> vx of joint he2 holds the text 'fast', should be a number"},
        FailureCase{"joint_entry_as_atom", BASE + "(HJ 5)", "BadPerceptor",
                    "perceptor HJ holds the integer 5, should be a map with n, ax and vx"},
        FailureCase{"zero_orientation_on_the_right",
                    replaced(replaced(BASE, "(tl Tavrelings)", "(tl Opponents)"), "(q 1.000000", "(q 0.000000"),
                    "BadPerceptor",
                    "perceptor quat -> q has length zero; it cannot be turned into the right side's team frame"},
        FailureCase{"not_utf8", "\xFF" + BASE, "DecodeError",
                    "server message is not valid UTF-8: byte 0xFF at offset 0"},
        FailureCase{
            "not_parsable", BASE.substr(0, BASE.size() - 1), "ParseError",
            "expression 'See' opened at byte " + std::to_string(BASE.find("(See")) + " is not closed: the text ends"}),
    [](const auto& row) { return row.param.name; });

struct Utf8Case {
  const char* name;
  std::string bytes;
  // Offset of the first byte of the bad sequence, not of the byte that breaks it; no value when
  // all bytes are valid.
  std::optional<std::size_t> invalid_at;
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, FirstInvalidByte) { EXPECT_EQ(find_invalid_utf8(GetParam().bytes), GetParam().invalid_at); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8,
    ::testing::Values(Utf8Case{"ascii", "(a 1)", std::nullopt}, Utf8Case{"empty", "", std::nullopt},
                      Utf8Case{"two_three_four_bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt},
                      Utf8Case{"highest", "\xF4\x8F\xBF\xBF", std::nullopt}, Utf8Case{"lone_continuation", "ab\x80", 2},
                      Utf8Case{"bad_continuation", "a\xC3\x28", 1}, Utf8Case{"overlong_two", "\xC0\x80", 0},
                      Utf8Case{"overlong_three", "\xE0\x80\x80", 0}, Utf8Case{"surrogate", "x\xED\xA0\x80", 1},
                      Utf8Case{"above_10FFFF", "\xF4\x90\x80\x80", 0}, Utf8Case{"truncated_at_end", "abc\xE2\x82", 3},
                      // U+009B is well-formed UTF-8: only the log escaping refuses C1 controls
                      Utf8Case{"c1_control", "\xC2\x9B", std::nullopt},
                      // past the 32-byte ASCII runs
                      Utf8Case{"after_long_ascii", std::string(40, 'a') + "\xFE" + std::string(40, 'b'), 40},
                      Utf8Case{"valid_after_long_ascii", std::string(70, 'a') + "\xC3\xA9" + std::string(3, 'b'),
                               std::nullopt}),
    [](const auto& row) { return row.param.name; });

TEST(Perceive, ReceivesOneFrameAndTakesItIn) {
  FakeServer server;
  Communication link("127.0.0.1", server.port());
  link.connect();
  ASSERT_TRUE(server.accept());
  Perception perception(link);
  MessageScene scene;
  scene.time = 12.5;
  server.send_frame(server_message(scene));
  perception.perceive();
  EXPECT_EQ(perception.time, 12.5);
  // the scene's simulation clock runs 1000 s ahead of its play clock
  EXPECT_EQ(perception.clock, 1012.5);
  EXPECT_EQ(perception.joints_pos.positions.size(), 23u);
}

// Once the storage has grown to the largest message, taking in further messages allocates nothing.
TEST(SteadyState, TakingInAndUpdatingAllocateNothing) {
  Communication link("127.0.0.1", 1);
  Perception perception(link);
  // Read before counting starts, like the other message, so that building the texts is not charged
  // to the code under test.
  const std::string realistic = read_data_file("server_message_full_vision.txt");
  MessageScene scene;
  // A different play mode from the default one, so that the text field is filled from another
  // scene as well.
  scene.playmode = "BeforeKickOff";
  const std::string other = server_message(scene);
  // The warm-up: both messages go through take_in and update once, so the storage has met both
  // shapes before the count begins. Leaving one out would charge its first growth to the loop.
  perception.take_in(realistic);
  Modeling modeling(perception);
  modeling.update();
  perception.take_in(other);
  modeling.update();
  allocations = 0;
  counting = true;
  // Alternating the two messages makes the contents change on every pass. Storage that is given up
  // for one message and fetched again for the other would be counted, which repeating a single
  // message could not show.
  for (int k = 0; k < 50; ++k) {
    perception.take_in(k % 2 == 0 ? realistic : other);
    modeling.update();
  }
  // Switched off before the check, so that allocations made by the test framework do not count.
  counting = false;
  EXPECT_EQ(allocations, 0u);
}

}  // namespace

// counting replacements of the global allocation functions; not inlined, since a malloc() or free() seen
// through a new or delete expression is taken for a mismatched pair
[[gnu::noinline]] void* operator new(std::size_t size) {
  // The standard array form of new calls this function by default, so arrays are counted too.
  // Direct calls of malloc are not.
  if (counting) ++allocations;
  // malloc(0) may return null, which would look like exhausted memory, while new must return a
  // valid pointer even for size 0. Asking for 1 byte avoids that.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory handed out above comes from malloc and so must go back through free. Deleting a null
// pointer is allowed, and free ignores null.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
// Compilers may call this sized form when they know the size of the object. It is replaced as well
// so that both forms release memory in the same way; free needs no size, so the argument has no
// name.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

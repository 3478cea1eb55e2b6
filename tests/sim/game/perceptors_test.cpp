// Tests the text of server messages: order and forms of the perceptors, values cut towards zero, and what
// the camera reports (field markers, ball, robots' markers, the +-60 degree edges).
#include "sim/game/perceptors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <cmath>
#include <string>
#include <vector>

#include "sim/link/commands.hpp"
#include "tests/sim/message_reading.hpp"
#include "utils/units.hpp"

namespace {

using Eigen::Vector3d;
using message_reading::at_path;
using message_reading::find_all;
using message_reading::words;
using sim::Expression;

using Words = std::vector<std::string>;

// the names of a list's items that are lists, in order
Words item_names(const std::vector<Expression>& items, std::size_t from = 0) {
  Words names;
  for (std::size_t k = from; k < items.size(); ++k)
    if (items[k].is_list) names.push_back(items[k].items.at(0).word);
  return names;
}

const sim::GameState GAME{12.3456, 7.899, "PlayOn", "Tavrelings", "Opponents", 2, 1};

TEST(Message, PerceptorsComeInTheServersOrderAndForms) {
  sim::RobotSensors s;
  s.torso_pos = {1, 2, 0.6};
  const sim::Sightings nothing;
  const auto message = sim::read_expressions(sim::perceptor_message(GAME, s, &nothing));
  Words expected = {"time", "GS", "quat", "pos", "GYR", "ACC"};
  expected.insert(expected.end(), sim::JOINT_COUNT, "HJ");
  expected.push_back("See");
  EXPECT_EQ(item_names(message), expected);
  const Expression* gs = at_path(message, {"GS"});
  ASSERT_NE(gs, nullptr);
  EXPECT_EQ(item_names(gs->items, 1), (Words{"t", "pm", "tl", "tr", "sl", "sr"}));
  EXPECT_EQ(words(at_path(message, {"GS", "pm"})), Words{"PlayOn"});
  EXPECT_EQ(words(at_path(message, {"GS", "tl"})), Words{"Tavrelings"});
  EXPECT_EQ(words(at_path(message, {"GS", "tr"})), Words{"Opponents"});
  EXPECT_EQ(words(at_path(message, {"GS", "sl"})), Words{"2"});
  EXPECT_EQ(words(at_path(message, {"GS", "sr"})), Words{"1"});
  EXPECT_EQ(words(at_path(message, {"quat", "n"})), Words{"torso_quat"});
  EXPECT_EQ(words(at_path(message, {"pos", "n"})), Words{"torso_pos"});
  EXPECT_EQ(words(at_path(message, {"GYR", "n"})), Words{"torso_gyro"});
  EXPECT_EQ(words(at_path(message, {"ACC", "n"})), Words{"torso_acc"});
  const Words joint_names = {"q_hj1",  "q_hj2",  "q_laj1", "q_laj2", "q_laj3", "q_laj4", "q_raj1", "q_raj2",
                             "q_raj3", "q_raj4", "q_tj1",  "q_llj1", "q_llj2", "q_llj3", "q_llj4", "q_llj5",
                             "q_llj6", "q_rlj1", "q_rlj2", "q_rlj3", "q_rlj4", "q_rlj5", "q_rlj6"};
  const auto joints = find_all(message, "HJ");
  ASSERT_EQ(joints.size(), joint_names.size());
  for (std::size_t j = 0; j < joints.size(); ++j) {
    EXPECT_EQ(item_names(joints[j]->items, 1), (Words{"n", "ax", "vx"}));
    EXPECT_EQ(words(at_path(joints[j]->items, {"n"})), Words{joint_names[j]});
  }
  // nothing in view on a vision cycle is an empty See
  EXPECT_TRUE(at_path(message, {"See"})->items.size() == 1);
}

TEST(Message, LeavesOutTeamsNotYetKnownAndSeeOutsideVisionCycles) {
  const sim::GameState alone{0.0, 0.0, "BeforeKickOff", "Tavrelings", "", 0, 0};
  const auto message = sim::read_expressions(sim::perceptor_message(alone, sim::RobotSensors{}, nullptr));
  EXPECT_EQ(item_names(at_path(message, {"GS"})->items, 1), (Words{"t", "pm", "tl", "sl", "sr"}));
  EXPECT_EQ(at_path(message, {"See"}), nullptr);
  // the right team alone (the left one has left): only tr
  const sim::GameState right_only{0.0, 0.0, "PlayOn", "", "Opponents", 0, 0};
  const auto other = sim::read_expressions(sim::perceptor_message(right_only, sim::RobotSensors{}, nullptr));
  EXPECT_EQ(item_names(at_path(other, {"GS"})->items, 1), (Words{"t", "pm", "tr", "sl", "sr"}));
}

// Every kind of value is cut towards zero, never rounded: each row's last kept digit would round up.
TEST(Message, CutsEveryKindOfValueTowardsZero) {
  sim::RobotSensors s;
  s.torso_pos = {1.23456, -1.23456, 0.6789};
  s.torso_quat = {0.99999, -0.0009, 0.0015, -0.0999};
  s.gyro = {deg_to_rad(12.349), deg_to_rad(-12.349), deg_to_rad(0.009)};
  s.acc = {0.0199, -9.8199, 9.8160};
  s.joint_angle[0] = deg_to_rad(-33.337);
  s.joint_speed[0] = deg_to_rad(100.999);
  s.joint_angle[22] = deg_to_rad(0.0099);
  s.joint_speed[22] = deg_to_rad(-0.0099);
  sim::Sightings seen;
  seen.ball = sim::Polar{3.14959, deg_to_rad(-45.678), deg_to_rad(12.349)};
  const auto message = sim::read_expressions(sim::perceptor_message(GAME, s, &seen));
  const auto joints = find_all(message, "HJ");
  struct Row {
    const char* what;
    Words got;
    Words expected;
  };
  for (const Row& row : {
           Row{"server clock, 2 decimals", words(at_path(message, {"time", "now"})), {"12.34"}},
           Row{"play time, 2 decimals", words(at_path(message, {"GS", "t"})), {"7.89"}},
           Row{"position, 3 decimals", words(at_path(message, {"pos", "p"})), {"1.234", "-1.234", "0.678"}},
           Row{"quaternion, 3 decimals", words(at_path(message, {"quat", "q"})), {"0.999", "0.000", "0.001", "-0.099"}},
           Row{"gyroscope deg/s, 2 decimals", words(at_path(message, {"GYR", "rt"})), {"12.34", "-12.34", "0.00"}},
           Row{"accelerometer, 2 decimals", words(at_path(message, {"ACC", "a"})), {"0.01", "-9.81", "9.81"}},
           Row{"joint angle deg, 2 decimals", words(at_path(joints.at(0)->items, {"ax"})), {"-33.33"}},
           Row{"joint speed deg/s, 2 decimals", words(at_path(joints.at(0)->items, {"vx"})), {"100.99"}},
           Row{"small angle", words(at_path(joints.at(22)->items, {"ax"})), {"0.00"}},
           Row{"small negative speed", words(at_path(joints.at(22)->items, {"vx"})), {"0.00"}},
           Row{"vision distance and angles, 2 decimals",
               words(at_path(message, {"See", "B", "pol"})),
               {"3.14", "-45.67", "12.34"}},
       })
    EXPECT_EQ(row.got, row.expected) << row.what;
}

TEST(Truncation, CutsTheShortestDecimalTextTowardsZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  for (const Case& c : {Case{1.239, 2, "1.23"}, Case{-1.239, 2, "-1.23"}, Case{0.9999, 3, "0.999"},
                        // 0.29 is 0.28999999999999998 as a double: its shortest text is 0.29
                        Case{0.29, 2, "0.29"}, Case{-0.29, 2, "-0.29"}, Case{5.0, 2, "5.00"}, Case{-7.0, 3, "-7.000"},
                        Case{12.3456, 3, "12.345"}, Case{-0.0049, 2, "0.00"}, Case{-0.0, 2, "0.00"},
                        Case{1e-7, 3, "0.000"}, Case{123456789.987654, 2, "123456789.98"},
                        Case{2.5e15, 2, "2500000000000000.00"}, Case{0.125, 0, "0"}, Case{-1.5, 0, "-1"}}) {
    std::string out = "x";
    sim::append_truncated(out, c.value, c.decimals);
    EXPECT_EQ(out, std::string("x") + c.text) << c.value;
  }
}

// The fast writer gives the slow one's digits: over values of every magnitude the messages hold and beyond,
// and over the values a few units in the last place around each cut (k / 10^decimals), where the shortest text
// and the value itself cut differently.
TEST(Truncation, TheFastWriterGivesTheDigitsOfTheShortestText) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-9.0, 17.0);
  std::vector<double> values;
  for (int k = 0; k < 50000; ++k) values.push_back((k % 2 ? -1.0 : 1.0) * std::pow(10.0, exponent(random)));
  std::uniform_int_distribution<long> whole(-2000000, 2000000);
  for (int decimals = 0; decimals <= 6; ++decimals) {
    for (int k = 0; k < 5000; ++k) {
      double cut = static_cast<double>(whole(random)) / std::pow(10.0, decimals);
      for (int step = 0; step < 3; ++step) cut = std::nextafter(cut, -1e300);
      for (int step = 0; step < 7; ++step, cut = std::nextafter(cut, 1e300)) values.push_back(cut);
    }
  }
  long differing = 0;
  for (const double value : values) {
    for (int decimals = 0; decimals <= 7; ++decimals) {
      std::string fast, slow;
      sim::append_truncated(fast, value, decimals);
      sim::append_truncated_shortest(slow, value, decimals);
      if (fast != slow && differing++ < 10) ADD_FAILURE() << value << " to " << decimals << ": " << fast << " " << slow;
    }
  }
  EXPECT_EQ(differing, 0);
}

// a camera at (0, 0, 0.5) looking along +x, level
const sim::CameraPose LEVEL{{0, 0, 0.5}, Eigen::Matrix3d::Identity()};

// the point seen at these angles [deg], 10 m from LEVEL
Vector3d at_angles(double az_deg, double el_deg) {
  const double az = deg_to_rad(az_deg), el = deg_to_rad(el_deg);
  return LEVEL.p_WC + 10.0 * Vector3d(std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el));
}

Words part_names(const sim::SeenRobot& robot) {
  Words names;
  for (const sim::SeenPoint& p : robot.parts) names.emplace_back(p.name);
  return names;
}

TEST(Vision, ReportsEachRobotsMarkersWithinSixtyDegrees) {
  struct Row {
    const char* name;
    Vector3d head, left_foot, right_foot;
    Words seen;  // parts in view; none: the robot is left out
  };
  const std::vector<Row> rows = {
      {"all_in_view", at_angles(0, 0), at_angles(10, -5), at_angles(-10, -5), {"head", "lfoot", "rfoot"}},
      {"edges_of_the_view", at_angles(59.99, 0), at_angles(-59.99, 0), at_angles(0, 59.99), {"head", "lfoot", "rfoot"}},
      {"corner_of_the_view", at_angles(59.99, -59.99), at_angles(180, 0), at_angles(180, 0), {"head"}},
      {"just_outside_across", at_angles(60.01, 0), at_angles(-60.01, 0), at_angles(0, 0), {"rfoot"}},
      {"just_outside_up_and_down", at_angles(0, 60.01), at_angles(0, -60.01), at_angles(0, -59.99), {"rfoot"}},
      {"behind", at_angles(180, 0), at_angles(120, 0), at_angles(-90, 0), {}},
  };
  std::vector<sim::RobotInView> robots;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    sim::RobotMarkers m;
    m.head = rows[k].head;
    m.left_foot = rows[k].left_foot;
    m.right_foot = rows[k].right_foot;
    robots.push_back({"Tavrelings", static_cast<int>(k + 1), m});
  }
  const sim::Sightings seen = sim::camera_sightings(LEVEL, sim::default_field_of_view(), at_angles(0, 0), robots);
  std::size_t next = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(rows[k].name);
    if (rows[k].seen.empty()) {
      for (const sim::SeenRobot& r : seen.robots) EXPECT_NE(r.number, static_cast<int>(k + 1));
      continue;
    }
    ASSERT_LT(next, seen.robots.size());
    EXPECT_EQ(seen.robots[next].number, static_cast<int>(k + 1));
    EXPECT_EQ(part_names(seen.robots[next]), rows[k].seen);
    ++next;
  }
  EXPECT_EQ(next, seen.robots.size());
}

TEST(Vision, ReportsTheFieldMarkersAheadAndTheBall) {
  const Vector3d ball{5, 1, sim::BALL_RADIUS};
  const sim::Sightings seen = sim::camera_sightings(LEVEL, sim::default_field_of_view(), ball, {});
  // from the centre spot towards +x: every marker of the right half within 60 degrees of the x axis
  Words names;
  for (const sim::SeenPoint& p : seen.markers) names.emplace_back(p.name);
  EXPECT_EQ(names, (Words{"l_ruf", "l_rlf", "p_rpm", "g_rup", "g_rlp", "l_ruga", "l_rlga", "t_ruga", "t_rlga", "l_rupa",
                          "l_rlpa", "t_rupa", "t_rlpa"}));
  // the right penalty mark (27.5 - 7.32, 0, 0), 0.5 m below the camera
  const sim::SeenPoint& mark = seen.markers.at(2);
  const double r = std::hypot(20.18, 0.5);
  EXPECT_NEAR(mark.reading.r, r, 1e-12);
  EXPECT_NEAR(mark.reading.az, 0.0, 1e-12);
  EXPECT_NEAR(mark.reading.el, -std::asin(0.5 / r), 1e-12);
  // the goal-post top (27.5, 1.83, 1.83)
  EXPECT_NEAR(seen.markers.at(3).reading.el, std::atan2(1.33, std::hypot(27.5, 1.83)), 1e-12);
  ASSERT_TRUE(seen.ball);
  EXPECT_NEAR(seen.ball->az, std::atan2(1.0, 5.0), 1e-12);
}

// A robot looking down sees its own feet under the name of its team and number, never its own head.
TEST(Vision, ARobotSeesItsOwnFeetButNotItsHead) {
  sim::RobotSensors s;
  s.torso_pos = {-3, 1, 0.66};
  s.joint_angle[1] = 1.0;  // head pitch about 57 degrees down
  const sim::RobotMarkers m = sim::robot_markers(s);
  const sim::Sightings seen =
      sim::camera_sightings(m.camera, sim::default_field_of_view(), {0, 0, sim::BALL_RADIUS}, {{"Tavrelings", 4, m}});
  ASSERT_EQ(seen.robots.size(), 1u);
  EXPECT_EQ(seen.robots[0].number, 4);
  EXPECT_EQ(part_names(seen.robots[0]), (Words{"lfoot", "rfoot"}));
  // in the message: (P (team Tavrelings)(id 4)(lfoot (pol ...))(rfoot (pol ...)))
  const auto message = sim::read_expressions(sim::perceptor_message(GAME, s, &seen));
  const Expression* p = at_path(message, {"See", "P"});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(item_names(p->items, 1), (Words{"team", "id", "lfoot", "rfoot"}));
  EXPECT_EQ(words(at_path(p->items, {"team"})), Words{"Tavrelings"});
  EXPECT_EQ(words(at_path(p->items, {"id"})), Words{"4"});
  EXPECT_EQ(words(at_path(p->items, {"lfoot", "pol"})).size(), 3u);
}

}  // namespace

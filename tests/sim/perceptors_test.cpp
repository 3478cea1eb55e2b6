// Tests the text of server messages: the perceptors the player reads, and camera readings that project back.
#include "sim/perceptors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "action/act.hpp"
#include "sim/commands.hpp"
#include "sim/kinematic_world.hpp"
#include "tests/sim/message_reading.hpp"
#include "utils/units.hpp"

namespace {

using Eigen::Vector3d;
using Eigen::Vector4d;
using message_reading::find;
using message_reading::find_all;
using message_reading::numbers;
using sim::Expression;

// a reading written in its shortest exact text and projected back differs only by the degree conversion
constexpr double PROJECTION_TOLERANCE = 1e-9;  // [m]

// one robot's message parts: torso pose, head angles and the camera pose the player rebuilds from them
struct ReadBack {
  std::vector<Expression> message;
  Vector3d torso;
  Vector4d quat;
  sim::CameraPose camera;
};

ReadBack read_back(const std::string& text) {
  ReadBack r;
  r.message = sim::read_expressions(text);
  const std::vector<double> p = numbers(find(find(r.message, "pos")->items, "p", 1));
  const std::vector<double> q = numbers(find(find(r.message, "quat")->items, "q", 1));
  r.torso = {p.at(0), p.at(1), p.at(2)};
  r.quat = {q.at(0), q.at(1), q.at(2), q.at(3)};
  const auto joints = find_all(r.message, "HJ");
  const double yaw = deg_to_rad(numbers(find(joints.at(0)->items, "ax", 1)).at(0));
  const double pitch = deg_to_rad(numbers(find(joints.at(1)->items, "ax", 1)).at(0));
  r.camera = sim::camera_pose(r.torso, r.quat, yaw, pitch);
  return r;
}

// Two robots facing each other across the centre spot, a third behind the first.
class Scene : public ::testing::Test {
 protected:
  void SetUp() override {
    first = world.add_robot({-5.0, 1.0, 0.0});
    second = world.add_robot({3.0, -0.5, std::numbers::pi});
    behind = world.add_robot({-10.0, 0.0, 0.0});
    // turn the first robot's head: yaw -10 degrees, pitch 10 degrees, held by stiff motors for 1 s
    world.command_joint(first, 0, {deg_to_rad(-10.0), 0.0, 200.0, 0.0, 0.0});
    world.command_joint(first, 1, {deg_to_rad(10.0), 0.0, 200.0, 0.0, 0.0});
    for (int k = 0; k < 50; ++k) world.step(0.02);
  }

  // the message of one robot of the roster
  std::string message_of(sim::RobotId robot) {
    std::vector<sim::OtherRobot> others;
    for (const auto& [id, name, n] : roster)
      if (id != robot) {
        const sim::RobotSensors s = world.sensors(id);
        others.push_back({name, n, sim::head_point(s.torso_pos, s.torso_quat, s.joint_angle[0])});
      }
    const sim::RobotSensors s = world.sensors(robot);
    const sim::CameraPose camera = sim::camera_pose(s.torso_pos, s.torso_quat, s.joint_angle[0], s.joint_angle[1]);
    const auto seen = sim::camera_sightings(camera, sim::default_field_of_view(), world.ball, others);
    return sim::perceptor_message({1.5, "PlayOn", "Tavrelings"}, s, seen);
  }

  Vector3d head_of(sim::RobotId robot) const {
    const sim::RobotSensors s = world.sensors(robot);
    return sim::head_point(s.torso_pos, s.torso_quat, s.joint_angle[0]);
  }

  sim::KinematicWorld world;
  sim::RobotId first = 0, second = 0, behind = 0;
  struct Entry {
    sim::RobotId id;
    std::string team;
    int number;
  };
  std::vector<Entry> roster;
};

TEST_F(Scene, MessageCarriesEveryPerceptorThePlayerReads) {
  roster = {{first, "Tavrelings", 1}, {second, "Opponents", 2}, {behind, "Tavrelings", 3}};
  const ReadBack r = read_back(message_of(first));
  const Expression* gs = find(r.message, "GS");
  ASSERT_NE(gs, nullptr);
  EXPECT_EQ(find(gs->items, "t", 1)->items.at(1).word, "1.50");
  EXPECT_EQ(find(gs->items, "pm", 1)->items.at(1).word, "PlayOn");
  EXPECT_EQ(find(gs->items, "tl", 1)->items.at(1).word, "Tavrelings");
  EXPECT_EQ(numbers(find(find(r.message, "GYR")->items, "rt", 1)), (std::vector<double>{0, 0, 0}));
  // upright at rest: the accelerometer reads +g along the torso's up axis
  EXPECT_EQ(numbers(find(find(r.message, "ACC")->items, "a", 1)), (std::vector<double>{0, 0, 9.81}));
  EXPECT_EQ(r.torso, Vector3d(-5.0, 1.0, 0.66));
  EXPECT_EQ(r.quat, Vector4d(1, 0, 0, 0));

  const auto joints = find_all(r.message, "HJ");
  ASSERT_EQ(joints.size(), 23u);
  const sim::RobotSensors s = world.sensors(first);
  for (std::size_t j = 0; j < joints.size(); ++j) {
    EXPECT_EQ(find(joints[j]->items, "n", 1)->items.at(1).word, t1::MOTOR_NAMES[j]) << "joint " << j;
    // degrees in their shortest exact text
    EXPECT_EQ(numbers(find(joints[j]->items, "ax", 1)).at(0), rad_to_deg(s.joint_angle[j])) << "joint " << j;
    EXPECT_EQ(numbers(find(joints[j]->items, "vx", 1)).at(0), rad_to_deg(s.joint_speed[j])) << "joint " << j;
  }
  // the head came to -10 and 10 degrees
  EXPECT_NEAR(numbers(find(joints[0]->items, "ax", 1)).at(0), -10.0, 1e-9);
  EXPECT_NEAR(numbers(find(joints[1]->items, "ax", 1)).at(0), 10.0, 1e-9);

  // the ball and the robot ahead are seen, the teammate behind is not
  const Expression* see = find(r.message, "See");
  ASSERT_NE(see, nullptr);
  EXPECT_NE(find(see->items, "B", 1), nullptr);
  const auto seen_players = find_all(see->items, "P");
  ASSERT_EQ(seen_players.size(), 1u);
  EXPECT_EQ(find(seen_players[0]->items, "team", 1)->items.at(1).word, "Opponents");
  EXPECT_EQ(find(seen_players[0]->items, "id", 1)->items.at(1).word, "2");
}

// What each robot's camera reports projects back, through the torso pose and head angles of the same
// message, onto the true ball and heads.
TEST_F(Scene, ReadingsProjectBackOntoTheTruePositions) {
  roster = {{first, "Tavrelings", 1}, {second, "Opponents", 2}, {behind, "Tavrelings", 3}};
  struct Viewer {
    sim::RobotId robot;
    int number;
    std::size_t players_seen;
  };
  // the robot behind looks at the first robot's back and the second beyond it
  for (const Viewer& viewer : {Viewer{first, 1, 1}, Viewer{second, 2, 2}, Viewer{behind, 3, 2}}) {
    SCOPED_TRACE(viewer.number);
    const ReadBack r = read_back(message_of(viewer.robot));
    const Expression* see = find(r.message, "See");
    ASSERT_NE(see, nullptr);
    const std::vector<double> ball = numbers(find(find(see->items, "B", 1)->items, "pol", 1));
    ASSERT_EQ(ball.size(), 3u);
    const Vector3d ball_back = sim::point_from_polar(r.camera, {ball[0], deg_to_rad(ball[1]), deg_to_rad(ball[2])});
    EXPECT_LT((ball_back - world.ball).norm(), PROJECTION_TOLERANCE);
    const auto seen = find_all(see->items, "P");
    ASSERT_EQ(seen.size(), viewer.players_seen);
    for (const Expression* p : seen) {
      const int id = std::stoi(find(p->items, "id", 1)->items.at(1).word);
      const std::vector<double> pol = numbers(find(find(p->items, "head", 1)->items, "pol", 1));
      const Vector3d back = sim::point_from_polar(r.camera, {pol.at(0), deg_to_rad(pol.at(1)), deg_to_rad(pol.at(2))});
      const sim::RobotId seen_robot = id == 1 ? first : id == 2 ? second : behind;
      EXPECT_LT((back - head_of(seen_robot)).norm(), PROJECTION_TOLERANCE) << "player " << id;
    }
  }
}

TEST_F(Scene, NothingInViewLeavesSeeOut) {
  roster = {{behind, "Tavrelings", 3}};
  // the lone robot turned away from the ball
  world.beam(behind, {-10.0, 0.0, std::numbers::pi});
  const std::string text = message_of(behind);
  EXPECT_EQ(find(sim::read_expressions(text), "See"), nullptr) << text;
}

TEST(NumberText, IsTheShortestTextThatReadsBackExactly) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c : {Case{0.66, "0.66"}, Case{-26.0, "-26"}, Case{0.1 + 0.2, "0.30000000000000004"},
                        Case{1e-05, "1e-05"}, Case{-0.0, "-0"}, Case{9.81, "9.81"}}) {
    std::string out;
    sim::append_double(out, c.value);
    EXPECT_EQ(out, c.text);
    EXPECT_EQ(std::stod(out), c.value);
  }
}

}  // namespace

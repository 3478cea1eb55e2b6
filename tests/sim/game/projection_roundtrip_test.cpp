// Tests that the camera readings of the stand-in server, projected back by the player's own projection,
// land on the true positions in the player's team frame, for the team on the left and the team on the right,
// in the kinematic world and in the physics world (whose robots sway, so their torsos are not upright).

#include "modeling/projection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "sim/game/perceptors.hpp"
#include "sim/worlds/kinematic_world.hpp"
#include "sim/worlds/physics_world_adapter.hpp"
#include "tests/sim/message_reading.hpp"
#include "utils/units.hpp"

namespace {

using Eigen::Vector3d;
using Eigen::Vector4d;
using message_reading::at_path;
using message_reading::find;
using message_reading::find_all;
using message_reading::numbers;

// the message cuts the torso position to 1 mm, the quaternion to 0.001 (a turn of up to about 0.004 rad:
// 4 cm at 10 m), distances to 1 cm and angles to 0.01 degree; the robots here are at most 12 m apart
constexpr double TOLERANCE = 0.06;  // [m]

struct WorldCase {
  const char* name;
  std::function<std::unique_ptr<sim::World>()> make;
  double head_kp;     // gain that turns the head to its target within the cycles stepped
  double least_tilt;  // [rad] smallest torso tilt among the robots at the readings
};

void PrintTo(const WorldCase& c, std::ostream* out) { *out << c.name; }

class ProjectionRoundTrip : public testing::TestWithParam<WorldCase> {};

struct Robot {
  const char* team;
  int number;
  sim::Side side;
  sim::Pose2d beam;  // team frame, as the player beams
  double head_yaw_deg;
  double head_pitch_deg;
  sim::RobotId id = -1;
};

// a field-frame point in the team frame of a side: turned by 180 degrees about z for the right
Vector3d in_team_frame(sim::Side side, const Vector3d& p_field) {
  return side == sim::Side::LEFT ? p_field : Vector3d(-p_field.x(), -p_field.y(), p_field.z());
}

TEST_P(ProjectionRoundTrip, ServerReadingsProjectBackOntoTheTruePositions) {
  const std::unique_ptr<sim::World> made = GetParam().make();
  sim::World& world = *made;
  world.place_ball({1.5, -0.5, sim::BALL_RADIUS});
  // home team on the left, the opponents on the right, heads turned by their motors
  std::vector<Robot> robots = {{"Tavrelings", 5, sim::Side::LEFT, {-10, 0, 0}, -5, 15},
                               {"Tavrelings", 7, sim::Side::LEFT, {-2, 0, 0.3}, 10, 5},
                               {"Opponents", 7, sim::Side::RIGHT, {-2, 1, 0}, 12, 8},
                               {"Opponents", 5, sim::Side::RIGHT, {-10, 0, -0.2}, 0, 20}};
  for (Robot& r : robots) {
    r.id = world.add_robot({0, 0, 0});
    world.beam(r.id, sim::field_pose_from_team(r.side, r.beam));
    for (std::size_t j = 2; j < sim::JOINT_COUNT; ++j)
      world.command_joint(r.id, static_cast<int>(j),
                          {t1::DEFAULT_POSE[j], 0, double(t1::WALK_KP[j]), double(t1::WALK_KV[j]), 0});
    world.command_joint(r.id, 0, {deg_to_rad(r.head_yaw_deg), 0, GetParam().head_kp, 2, 0});
    world.command_joint(r.id, 1, {deg_to_rad(r.head_pitch_deg), 0, GetParam().head_kp, 2, 0});
  }
  for (int k = 0; k < 25; ++k) world.step(0.02);

  std::vector<sim::RobotInView> everyone;
  double least_tilt = std::numbers::pi;
  for (const Robot& r : robots) {
    const sim::RobotSensors s = world.sensors(r.id);
    everyone.push_back({r.team, r.number, sim::robot_markers(s)});
    least_tilt = std::min(least_tilt, std::acos(quat_to_R(s.torso_quat)(2, 2)));
  }
  // the physics robots lean, so the torso orientation takes part
  EXPECT_GE(least_tilt, GetParam().least_tilt);
  int readings = 0;
  for (std::size_t i = 0; i < robots.size(); ++i) {
    const Robot& viewer = robots[i];
    SCOPED_TRACE(std::string(viewer.team) + " " + std::to_string(viewer.number));
    const sim::RobotSensors s = world.sensors(viewer.id);
    const sim::Sightings sightings = sim::camera_sightings(everyone[i].markers.camera, sim::default_field_of_view(),
                                                           world.ball_position(), everyone);
    const std::string text =
        sim::perceptor_message({1.0, 1.0, "PlayOn", "Tavrelings", "Opponents", 0, 0}, s, &sightings);

    // what the player takes from the message: torso pose turned into its team frame, head angles in radians
    const auto message = sim::read_expressions(text);
    const std::vector<double> p = numbers(at_path(message, {"pos", "p"}));
    std::vector<double> q = numbers(at_path(message, {"quat", "q"}));
    Vector3d torso(p.at(0), p.at(1), p.at(2));
    Vector4d quat(q.at(0), q.at(1), q.at(2), q.at(3));
    if (viewer.side == sim::Side::RIGHT) {
      torso = Vector3d(-torso.x(), -torso.y(), torso.z());
      // r (x) q with r the turn by 180 degrees about z: (w, x, y, z) -> (-z, -y, x, w)
      quat.normalize();
      quat = Vector4d(-quat[3], -quat[2], quat[1], quat[0]);
    }
    const auto joints = find_all(message, "HJ");
    const double yaw = deg_to_rad(numbers(find(joints.at(0)->items, "ax", 1)).at(0));
    const double pitch = deg_to_rad(numbers(find(joints.at(1)->items, "ax", 1)).at(0));
    const auto project = [&](const std::vector<double>& pol) {
      return object_world_from_polar_offline(torso, quat, yaw, pitch, pol.at(0), deg_to_rad(pol.at(1)),
                                             deg_to_rad(pol.at(2)));
    };

    const sim::Expression* see = at_path(message, {"See"});
    ASSERT_NE(see, nullptr) << text;
    if (const sim::Expression* ball = at_path(see->items, {"B", "pol"}); ball != nullptr) {
      const Vector3d back = project(numbers(ball));
      EXPECT_LT((back - in_team_frame(viewer.side, world.ball_position())).norm(), TOLERANCE) << back.transpose();
      ++readings;
    }
    for (const sim::Expression* seen : find_all(see->items, "P")) {
      const std::string team = find(seen->items, "team", 1)->items.at(1).word;
      const int id = std::stoi(find(seen->items, "id", 1)->items.at(1).word);
      std::size_t k = 0;
      while (k < robots.size() && !(robots[k].team == team && robots[k].number == id)) ++k;
      ASSERT_LT(k, robots.size()) << team << " " << id;
      const sim::Expression* head = find(seen->items, "head", 1);
      if (head == nullptr) continue;
      const Vector3d back = project(numbers(find(head->items, "pol", 1)));
      EXPECT_LT((back - in_team_frame(viewer.side, everyone[k].markers.head)).norm(), TOLERANCE) << team << " " << id;
      ++readings;
    }
  }
  // each robot sees the ball and the robots ahead of it
  EXPECT_GE(readings, 8);
}

// the kinematic world turns the head with the gains as N m/rad, the physics world reads them per degree
INSTANTIATE_TEST_SUITE_P(
    Worlds, ProjectionRoundTrip,
    testing::Values(WorldCase{"Kinematic", [] { return std::make_unique<sim::KinematicWorld>(); }, 200, 0},
                    WorldCase{"Physics", [] { return std::make_unique<sim::PhysicsWorldAdapter>(); }, 20, 1e-4}),
    [](const testing::TestParamInfo<WorldCase>& row) { return std::string(row.param.name); });

}  // namespace

// Tests the camera and markers of a robot from its sensors: the body tree carried through by hand-computed rows.
#include "sim/game/robot_markers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "represetations/joints.hpp"

namespace {

using Eigen::Vector3d;
using namespace JointsList;

// sums and products of a few exact offsets: far below a micrometre
constexpr double TOLERANCE = 1e-12;
const double PI_2 = std::numbers::pi / 2.0;

struct MarkerCase {
  const char* name;
  Vector3d torso;
  double heading;     // [rad] about z
  int joint;          // turned joint, or -1
  double angle;       // [rad]
  Vector3d camera;    // expected, field frame [m]
  Vector3d camera_x;  // the camera's viewing axis
  Vector3d head;
  Vector3d left_foot;
  Vector3d right_foot;
};

class Markers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(Markers, FollowTheBodyTree) {
  const MarkerCase& c = GetParam();
  sim::RobotSensors s;
  s.torso_pos = c.torso;
  s.torso_quat = {std::cos(c.heading / 2), 0, 0, std::sin(c.heading / 2)};
  if (c.joint >= 0) s.joint_angle[static_cast<std::size_t>(c.joint)] = c.angle;
  const sim::RobotMarkers m = sim::robot_markers(s);
  EXPECT_LT((m.camera.p_WC - c.camera).norm(), TOLERANCE) << m.camera.p_WC.transpose();
  EXPECT_LT((m.camera.R_WC.col(0) - c.camera_x).norm(), TOLERANCE) << m.camera.R_WC.col(0).transpose();
  EXPECT_LT((m.head - c.head).norm(), TOLERANCE) << m.head.transpose();
  EXPECT_LT((m.left_foot - c.left_foot).norm(), TOLERANCE) << m.left_foot.transpose();
  EXPECT_LT((m.right_foot - c.right_foot).norm(), TOLERANCE) << m.right_foot.transpose();
}

// All joints at zero, torso at the origin: head-pitch body at H1 + H2 = (0.0625, 0, 0.30485); camera
// (0.05, 0, 0.12) and head marker (0.01, 0, 0.11) from it. Foot origins: waist (0.0625, 0, -0.1155),
// hip (0, +-0.106, 0), hip roll (0, 0, -0.02), hip yaw (0, 0, -0.081854), shank (-0.014, 0, -0.134),
// ankle (0, 0, -0.28), foot (0, +-0.00025, -0.012): (0.0485, +-0.10625, -0.643354).
const Vector3d CAMERA{0.1125, 0, 0.42485};
const Vector3d HEAD{0.0725, 0, 0.41485};
const Vector3d LEFT{0.0485, 0.10625, -0.643354};
const Vector3d RIGHT{0.0485, -0.10625, -0.643354};
INSTANTIATE_TEST_SUITE_P(
    Poses, Markers,
    ::testing::Values(
        MarkerCase{"zero_pose", {0, 0, 0}, 0, -1, 0, CAMERA, {1, 0, 0}, HEAD, LEFT, RIGHT},
        // head yaw +pi/2 turns the offsets above the yaw joint: camera (0.0625, 0.05, 0.42485), looking along +y
        MarkerCase{"head_yaw_left",
                   {0, 0, 0},
                   0,
                   HEAD_YAW,
                   PI_2,
                   {0.0625, 0.05, 0.42485},
                   {0, 1, 0},
                   {0.0625, 0.01, 0.41485},
                   LEFT,
                   RIGHT},
        // head pitch +pi/2: Ry (0.05, 0, 0.12) = (0.12, 0, -0.05), looking down
        MarkerCase{"head_pitch_down",
                   {0, 0, 0},
                   0,
                   HEAD_PITCH,
                   PI_2,
                   {0.1825, 0, 0.25485},
                   {0, 0, -1},
                   {0.1725, 0, 0.29485},
                   LEFT,
                   RIGHT},
        // left knee +pi/2 about y at the shank (0.0485, 0.106, -0.351354): Ry (0, 0, -0.28 - 0.012) = (-0.292, 0, 0)
        MarkerCase{"left_knee_bent",
                   {0, 0, 0},
                   0,
                   LEFT_KNEE_PITCH,
                   PI_2,
                   CAMERA,
                   {1, 0, 0},
                   HEAD,
                   {-0.2435, 0.10625, -0.351354},
                   RIGHT},
        // torso at (1, 2, 0.6) turned by +pi/2: Rz (x, y, z) = (-y, x, z)
        MarkerCase{"torso_moved_and_turned",
                   {1, 2, 0.6},
                   PI_2,
                   -1,
                   0,
                   {1, 2.1125, 1.02485},
                   {0, 1, 0},
                   {1, 2.0725, 1.01485},
                   {0.89375, 2.0485, -0.043354},
                   {1.10625, 2.0485, -0.043354}}),
    [](const auto& row) { return row.param.name; });

}  // namespace

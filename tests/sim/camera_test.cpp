// Tests the head camera: the head chain's camera pose, polar readings of points and their inverse.
#include "sim/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "utils/units.hpp"

namespace {

using Eigen::Vector3d;
using Eigen::Vector4d;

// readings are computed in doubles from exact offsets: agreement far below a micrometre is expected
constexpr double TOLERANCE = 1e-12;

const double HALF_SQRT2 = std::sqrt(0.5);

struct ReadingCase {
  const char* name;
  Vector3d torso;
  Vector4d quat;
  double head_yaw;    // [rad]
  double head_pitch;  // [rad]
  Vector3d object;    // field frame
  sim::Polar expected;   // [m, rad, rad]
};

class CameraReading : public ::testing::TestWithParam<ReadingCase> {};

// Each row is a point the player projects back from the given reading with the same head chain.
TEST_P(CameraReading, GivesTheReadingThatProjectsBackOntoThePoint) {
  const ReadingCase& c = GetParam();
  const sim::CameraPose camera = sim::camera_pose(c.torso, c.quat, c.head_yaw, c.head_pitch);
  const sim::Polar reading = sim::polar_from_point(camera, c.object);
  EXPECT_NEAR(reading.r, c.expected.r, TOLERANCE);
  EXPECT_NEAR(reading.az, c.expected.az, TOLERANCE);
  EXPECT_NEAR(reading.el, c.expected.el, TOLERANCE);
  EXPECT_LT((sim::point_from_polar(camera, reading) - c.object).norm(), TOLERANCE);
}

const double PI_2 = std::numbers::pi / 2.0;
// camera at zero head angles, upright torso at the origin: p_H1 + p_H2 + p_cam = (0.1125, 0, 0.42485)
INSTANTIATE_TEST_SUITE_P(
    HeadChain, CameraReading,
    ::testing::Values(
        ReadingCase{"straight_ahead", {0, 0, 0}, {1, 0, 0, 0}, 0, 0, {1.1125, 0, 0.42485}, {1, 0, 0}},
        // torso at (1, 2, 0.6): camera at (1.1125, 2, 1.02485), the point 2 m ahead
        ReadingCase{"torso_moved", {1, 2, 0.6}, {1, 0, 0, 0}, 0, 0, {3.1125, 2, 1.02485}, {2, 0, 0}},
        // yaw +pi/2: camera at p_H1 + p_H2 + Rz * p_cam = (0.0625, 0.05, 0.42485), looking along +y
        ReadingCase{"head_yaw_left", {0, 0, 0}, {1, 0, 0, 0}, PI_2, 0, {0.0625, 1.05, 0.42485}, {1, 0, 0}},
        // pitch +pi/2: Ry * p_cam = (0.12, 0, -0.05); camera at (0.1825, 0, 0.25485), looking down
        ReadingCase{"head_pitch_down", {0, 0, 0}, {1, 0, 0, 0}, 0, PI_2, {0.1825, 0, -0.74515}, {1, 0, 0}},
        ReadingCase{"azimuth_left", {0, 0, 0}, {1, 0, 0, 0}, 0, 0, {0.1125, 1, 0.42485}, {1, PI_2, 0}},
        ReadingCase{"elevation_up", {0, 0, 0}, {1, 0, 0, 0}, 0, 0, {0.1125, 0, 1.42485}, {1, 0, PI_2}},
        // torso turned by +pi/2 about z: the camera's x axis is the field's +y
        ReadingCase{"torso_turned", {0, 0, 0}, {HALF_SQRT2, 0, 0, HALF_SQRT2}, 0, 0, {0, 1.1125, 0.42485}, {1, 0, 0}},
        // 45 degrees to the right and 45 degrees down from the camera at (0.1125, 0, 0.42485)
        ReadingCase{"right_and_down", {0, 0, 0}, {1, 0, 0, 0}, 0, 0, {1.1125, -1, -0.57515},
                    {std::sqrt(3.0), -std::numbers::pi / 4.0, -std::atan(1.0 / std::sqrt(2.0))}}),
    [](const auto& row) { return row.param.name; });

// Any torso pose, head angles and point: the reading projects back onto the point.
TEST(CameraRoundTrip, HoldsForRandomPosesAndPoints) {
  std::mt19937 generator(20240611);
  std::uniform_real_distribution<double> coordinate(-30.0, 30.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> angle(-std::numbers::pi / 2.0, std::numbers::pi / 2.0);
  for (int k = 0; k < 500; ++k) {
    Vector4d q(unit(generator), unit(generator), unit(generator), unit(generator));
    q.normalize();
    const Vector3d torso(coordinate(generator), coordinate(generator), 0.66);
    const Vector3d object(coordinate(generator), coordinate(generator), unit(generator) + 1.0);
    const sim::CameraPose camera = sim::camera_pose(torso, q, angle(generator), angle(generator));
    const Vector3d back = sim::point_from_polar(camera, sim::polar_from_point(camera, object));
    // |p| up to about 45 m: relative rounding of a few 1e-16 each
    ASSERT_LT((back - object).norm(), 1e-12) << "sample " << k;
  }
}

TEST(CameraPose, HeadPointIsTheHeadPitchJoint) {
  // p_H1 + Rz(pi/2) * p_H2 = (0.0625, 0, 0.30485), whatever the yaw (p_H2 lies on the yaw axis)
  const Vector3d head = sim::head_point({1, 2, 0.66}, {1, 0, 0, 0}, PI_2);
  EXPECT_LT((head - Vector3d(1.0625, 2, 0.96485)).norm(), TOLERANCE);
}

struct ViewCase {
  const char* name;
  double az_deg;
  double el_deg;
  bool seen;
};

class CameraView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(CameraView, SeesWithinSixtyDegreesAcrossAndFortyFiveUpAndDown) {
  const sim::Polar reading{5.0, deg_to_rad(GetParam().az_deg), deg_to_rad(GetParam().el_deg)};
  EXPECT_EQ(sim::default_field_of_view().contains(reading), GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(Bounds, CameraView,
                         ::testing::Values(ViewCase{"centre", 0, 0, true}, ViewCase{"left_edge", 60, 0, true},
                                           ViewCase{"right_edge", -60, 0, true},
                                           ViewCase{"beyond_left", 60.01, 0, false},
                                           ViewCase{"bottom_edge", 0, -45, true},
                                           ViewCase{"beyond_top", 0, 45.01, false},
                                           ViewCase{"behind", 180, 0, false}),
                         [](const auto& row) { return row.param.name; });

}  // namespace

// Tests the head camera: polar readings of points, their inverse, and the field of view.
#include "sim/game/camera.hpp"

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

struct ReadingCase {
  const char* name;
  sim::CameraPose camera;
  Vector3d object;      // field frame
  sim::Polar expected;  // [m, rad, rad]
};

class CameraReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(CameraReading, GivesTheReadingThatProjectsBackOntoThePoint) {
  const ReadingCase& c = GetParam();
  const sim::Polar reading = sim::polar_from_point(c.camera, c.object);
  EXPECT_NEAR(reading.r, c.expected.r, TOLERANCE);
  EXPECT_NEAR(reading.az, c.expected.az, TOLERANCE);
  EXPECT_NEAR(reading.el, c.expected.el, TOLERANCE);
  EXPECT_LT((sim::point_from_polar(c.camera, reading) - c.object).norm(), TOLERANCE);
}

const double PI_2 = std::numbers::pi / 2.0;
const Vector3d AT{1, 2, 0.5};
const sim::CameraPose LEVEL{AT, Eigen::Matrix3d::Identity()};
INSTANTIATE_TEST_SUITE_P(
    Points, CameraReading,
    ::testing::Values(ReadingCase{"straight_ahead", LEVEL, AT + Vector3d(2, 0, 0), {2, 0, 0}},
                      ReadingCase{"azimuth_left", LEVEL, AT + Vector3d(0, 1, 0), {1, PI_2, 0}},
                      ReadingCase{"elevation_up", LEVEL, AT + Vector3d(0, 0, 1), {1, 0, PI_2}},
                      // the camera turned by +pi/2 about z looks along the field's +y
                      ReadingCase{"camera_turned", {AT, Rz(PI_2)}, AT + Vector3d(0, 1, 0), {1, 0, 0}},
                      // pitched down by pi/2 about y (x axis along -z): a point below lies straight ahead
                      ReadingCase{"camera_pitched_down", {AT, Ry(PI_2)}, AT + Vector3d(0, 0, -3), {3, 0, 0}},
                      // 45 degrees to the right and asin(-1/sqrt 3) down
                      ReadingCase{"right_and_down",
                                  LEVEL,
                                  AT + Vector3d(1, -1, -1),
                                  {std::sqrt(3.0), -std::numbers::pi / 4.0, -std::asin(1.0 / std::sqrt(3.0))}}),
    [](const auto& row) { return row.param.name; });

// Any camera pose and point: the reading projects back onto the point.
TEST(CameraRoundTrip, HoldsForRandomPosesAndPoints) {
  std::mt19937 generator(20240611);
  std::uniform_real_distribution<double> coordinate(-30.0, 30.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int k = 0; k < 500; ++k) {
    Vector4d q(unit(generator), unit(generator), unit(generator), unit(generator));
    q.normalize();
    const sim::CameraPose camera{{coordinate(generator), coordinate(generator), 1.0}, quat_to_R(q)};
    const Vector3d object(coordinate(generator), coordinate(generator), unit(generator) + 1.0);
    const Vector3d back = sim::point_from_polar(camera, sim::polar_from_point(camera, object));
    // |p| up to about 45 m: relative rounding of a few 1e-16 each
    ASSERT_LT((back - object).norm(), 1e-12) << "sample " << k;
  }
}

struct ViewCase {
  const char* name;
  double az_deg;
  double el_deg;
  bool seen;
};

class CameraView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(CameraView, SeesWithinSixtyDegreesAcrossAndUpAndDown) {
  const sim::Polar reading{5.0, deg_to_rad(GetParam().az_deg), deg_to_rad(GetParam().el_deg)};
  EXPECT_EQ(sim::default_field_of_view().contains(reading), GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(Bounds, CameraView,
                         ::testing::Values(ViewCase{"centre", 0, 0, true}, ViewCase{"left_edge", 60, 0, true},
                                           ViewCase{"right_edge", -60, 0, true},
                                           ViewCase{"beyond_left", 60.01, 0, false}, ViewCase{"top_edge", 0, 60, true},
                                           ViewCase{"bottom_edge", 0, -60, true},
                                           ViewCase{"beyond_top", 0, 60.01, false},
                                           ViewCase{"beyond_bottom", 0, -60.01, false},
                                           ViewCase{"corner", 60, -60, true}, ViewCase{"behind", 180, 0, false}),
                         [](const auto& row) { return row.param.name; });

}  // namespace

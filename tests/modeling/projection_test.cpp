// Tests the camera-to-world projection: polar readings and the head chain.
#include "modeling/projection.hpp"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <numbers>
#include <random>

namespace {

// the values are exact up to a few roundings of sine and cosine
constexpr double TOLERANCE = 1e-9;
constexpr double HALF_PI = std::numbers::pi / 2;
const double SQRT_HALF = std::sqrt(0.5);

struct ProjectionCase {
  const char* name;
  Eigen::Vector3d torso;
  Eigen::Vector4d quat;
  double head_yaw, head_pitch, r, az, el;
  Eigen::Vector3d expected;
};

class Projection : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(Projection, PlacesTheReadingInTheTeamFrame) {
  const ProjectionCase& c = GetParam();
  const Eigen::Vector3d p = object_world_from_polar_offline(c.torso, c.quat, c.head_yaw, c.head_pitch, c.r, c.az, c.el);
  EXPECT_LT((p - c.expected).norm(), TOLERANCE) << p.transpose();
}

const Eigen::Vector3d ORIGIN = Eigen::Vector3d::Zero();
const Eigen::Vector4d IDENTITY(1, 0, 0, 0);

INSTANTIATE_TEST_SUITE_P(
    Cases, Projection,
    ::testing::Values(
        // p_torso_H1 + p_H1_H2 + p_H2_cam = (0.1125, 0, 0.42485), then 1 m ahead
        ProjectionCase{"straight_ahead", ORIGIN, IDENTITY, 0, 0, 1, 0, 0, {1.1125, 0, 0.42485}},
        // r = 0 is the camera itself, whatever the angles
        ProjectionCase{"distance_zero", ORIGIN, IDENTITY, 0, 0, 0, 0.7, -0.3, {0.1125, 0, 0.42485}},
        ProjectionCase{"torso_moved", {1, 2, 0.6}, IDENTITY, 0, 0, 2, 0, 0, {3.1125, 2, 1.02485}},
        // the yaw turns p_H1_H2 + p_H2_cam = (0.05, 0, 0.18185) to (0, 0.05, 0.18185) and the view to +y
        ProjectionCase{"head_yaw", ORIGIN, IDENTITY, HALF_PI, 0, 1, 0, 0, {0.0625, 1.05, 0.42485}},
        // the pitch turns p_H2_cam = (0.05, 0, 0.12) to (0.12, 0, -0.05) and the view straight down
        ProjectionCase{"head_pitch", ORIGIN, IDENTITY, 0, HALF_PI, 1, 0, 0, {0.1825, 0, -0.74515}},
        ProjectionCase{"azimuth", ORIGIN, IDENTITY, 0, 0, 1, HALF_PI, 0, {0.1125, 1, 0.42485}},
        ProjectionCase{"elevation", ORIGIN, IDENTITY, 0, 0, 1, 0, HALF_PI, {0.1125, 0, 1.42485}},
        ProjectionCase{"torso_turned", ORIGIN, {SQRT_HALF, 0, 0, SQRT_HALF}, 0, 0, 1, 0, 0, {0, 1.1125, 0.42485}}),
    [](const auto& row) { return row.param.name; });

TEST(SphToCam, AzimuthInTheXYPlaneElevationTowardsZ) {
  EXPECT_TRUE(sph_to_cam(2, 0, 0).isApprox(Eigen::Vector3d(2, 0, 0)));
  EXPECT_LT((sph_to_cam(2, HALF_PI, 0) - Eigen::Vector3d(0, 2, 0)).norm(), TOLERANCE);
  EXPECT_LT((sph_to_cam(2, 0, HALF_PI) - Eigen::Vector3d(0, 0, 2)).norm(), TOLERANCE);
  // (cos 60 cos 30, cos 60 sin 30, sin 60) * 4
  const double pi = std::numbers::pi;
  EXPECT_LT((sph_to_cam(4, pi / 6, pi / 3) - Eigen::Vector3d(std::sqrt(3), 1, 2 * std::sqrt(3))).norm(), TOLERANCE);
}

// A reading made the other way round (world point -> camera frame -> polar) projects back onto the point.
TEST(Projection, ReadingsOfRandomScenesProjectBack) {
  std::mt19937 generator(42);
  std::uniform_real_distribution<double> angle(-1.5, 1.5), coordinate(-15, 15);
  std::normal_distribution<double> normal;
  for (int k = 0; k < 1000; ++k) {
    const Eigen::Vector3d torso(coordinate(generator), coordinate(generator), 0.6);
    const Eigen::Vector4d quat =
        Eigen::Vector4d(normal(generator), normal(generator), normal(generator), normal(generator)).normalized();
    const double yaw = angle(generator), pitch = angle(generator);
    const Eigen::Vector3d point(coordinate(generator), coordinate(generator), 0.5 * coordinate(generator));
    // camera pose in the team frame, then the point in the camera frame
    const Eigen::Matrix3d R_team_torso = quat_to_R(quat);
    const Eigen::Vector3d p_team_cam =
        torso + R_team_torso * (t1::p_torso_H1 + Rz(yaw) * (t1::p_H1_H2 + Ry(pitch) * t1::p_H2_cam));
    const Eigen::Vector3d v = (R_team_torso * Rz(yaw) * Ry(pitch)).transpose() * (point - p_team_cam);
    const double r = v.norm(), az = std::atan2(v.y(), v.x()), el = std::atan2(v.z(), std::hypot(v.x(), v.y()));
    const Eigen::Vector3d back = object_world_from_polar_offline(torso, quat, yaw, pitch, r, az, el);
    ASSERT_LT((back - point).norm(), TOLERANCE) << "scene " << k;
  }
}

}  // namespace

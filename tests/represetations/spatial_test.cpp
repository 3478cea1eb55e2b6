// Tests the rotations and angles of the spatial helpers: quaternion matrix, elementary rotations, turns about an
// axis and their products, wrapping.
#include "represetations/spatial.hpp"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace {

// the values are exact up to a few roundings of sine and cosine
constexpr double TOLERANCE = 1e-9;
constexpr double PI = std::numbers::pi;
constexpr double HALF_PI = PI / 2;
const Eigen::Vector4d IDENTITY(1, 0, 0, 0);

TEST(QuatToR, IsTheRotationOfAUnitQuaternionAndIsNotNormalised) {
  EXPECT_TRUE(quat_to_R(IDENTITY).isApprox(Eigen::Matrix3d::Identity()));
  // (0, 0, 0, 0) and (2, 0, 0, 0) leave only the ones of the diagonal
  EXPECT_EQ(quat_to_R(Eigen::Vector4d(0, 0, 0, 0)), Eigen::Matrix3d::Identity());
  EXPECT_EQ(quat_to_R(Eigen::Vector4d(2, 0, 0, 0)), Eigen::Matrix3d::Identity());
  // w = x = 1: rows (1, 0, 0), (0, 1 - 2, -2), (0, 2, 1 - 2), not a rotation
  Eigen::Matrix3d expected;
  expected << 1, 0, 0, 0, -1, -2, 0, 2, -1;
  EXPECT_EQ(quat_to_R(Eigen::Vector4d(1, 1, 0, 0)), expected);
  EXPECT_FALSE((expected * expected.transpose()).isApprox(Eigen::Matrix3d::Identity()));

  // any unit quaternion: the matrix Eigen makes of it (Eigen takes w, x, y, z here)
  std::mt19937 generator(7);
  std::normal_distribution<double> normal;
  for (int k = 0; k < 100; ++k) {
    const Eigen::Vector4d q =
        Eigen::Vector4d(normal(generator), normal(generator), normal(generator), normal(generator)).normalized();
    const Eigen::Matrix3d R = Eigen::Quaterniond(q[0], q[1], q[2], q[3]).toRotationMatrix();
    EXPECT_TRUE(quat_to_R(q).isApprox(R, TOLERANCE));
  }
}

TEST(ElementaryRotations, TurnTheViewAsTheHeadJointsDo) {
  // a positive yaw turns x towards y, a positive pitch tilts x towards -z
  EXPECT_TRUE((Rz(HALF_PI) * Eigen::Vector3d::UnitX()).isApprox(Eigen::Vector3d::UnitY(), TOLERANCE));
  EXPECT_TRUE((Ry(HALF_PI) * Eigen::Vector3d::UnitX()).isApprox(-Eigen::Vector3d::UnitZ(), TOLERANCE));
  EXPECT_TRUE(Rz(0.3).isApprox(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ()).toRotationMatrix()));
  EXPECT_TRUE(Ry(-1.1).isApprox(Eigen::AngleAxisd(-1.1, Eigen::Vector3d::UnitY()).toRotationMatrix()));
}

struct WrapCase {
  const char* name;
  double value, low, high, expected;
};

class WrapTo : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTo, MovesByWholePeriodsIntoLowToHigh) {
  const WrapCase& c = GetParam();
  const double wrapped = wrap_to(c.value, c.low, c.high);
  EXPECT_DOUBLE_EQ(wrapped, c.expected);
  EXPECT_GE(wrapped, c.low);
  EXPECT_LT(wrapped, c.high);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrapTo,
    ::testing::Values(WrapCase{"inside", 0.3, -PI, PI, 0.3},
                      // high itself is the next period's low
                      WrapCase{"high", PI, -PI, PI, -PI}, WrapCase{"low", -PI, -PI, PI, -PI},
                      // 3 pi + 0.5 - 2 (2 pi) = -pi + 0.5
                      WrapCase{"two_periods_above", 3 * PI + 0.5, -PI, PI, -PI + 0.5},
                      // -6.2 + 2 pi: the flooring remainder, where a truncating one would stay below low
                      WrapCase{"below", -6.2, -PI, PI, 2 * PI - 6.2},
                      // -2 mod 5 = 3
                      WrapCase{"zero_to_period", -2.0, 0.0, 5.0, 3.0},
                      WrapCase{"zero_to_period_exact", 10.0, 0.0, 5.0, 0.0},
                      // -1e-300 + 5 rounds to 5, outside [0, 5): the wrapped 0
                      WrapCase{"hair_below_a_wrap_point", -1e-300, 0.0, 5.0, 0.0}),
    [](const auto& row) { return row.param.name; });

// a turn about an axis is the rotation of that axis and angle; the product of two turns is the first turn after the
// second, as the product of their matrices
TEST(AxisAngleQuat, ProductsAreTheTurnsOneAfterTheOther) {
  const Eigen::Vector3d axes[] = {Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitY(), Eigen::Vector3d::UnitZ(),
                                  Eigen::Vector3d(1, -2, 0.5).normalized()};
  for (const Eigen::Vector3d& a : axes) {
    for (const Eigen::Vector3d& b : axes) {
      const Eigen::Vector4d qa = axis_angle_quat(a, 0.7);
      const Eigen::Vector4d qb = axis_angle_quat(b, -HALF_PI);
      EXPECT_LT((quat_to_R(qa) - Eigen::AngleAxisd(0.7, a).toRotationMatrix()).norm(), TOLERANCE);
      EXPECT_LT((quat_to_R(quat_mul(qa, qb)) - quat_to_R(qa) * quat_to_R(qb)).norm(), TOLERANCE);
      EXPECT_NEAR(quat_mul(qa, qb).norm(), 1, TOLERANCE);
    }
  }
  // turns about one axis add up
  EXPECT_LT(
      (quat_mul(axis_angle_quat(axes[2], 0.3), axis_angle_quat(axes[2], 1.1)) - axis_angle_quat(axes[2], 1.4)).norm(),
      TOLERANCE);
  EXPECT_EQ(quat_mul(IDENTITY, axis_angle_quat(axes[3], 2.0)), axis_angle_quat(axes[3], 2.0));
}

TEST(YawFromQuat, IsTheHeadingOfTheTorsoXAxis) {
  // a turn by psi about z: q = (cos psi/2, 0, 0, sin psi/2)
  for (const double psi : {0.0, 0.7, -2.5, 3.0})
    EXPECT_NEAR(yaw_from_quat_wxyz({std::cos(psi / 2), 0, 0, std::sin(psi / 2)}), psi, TOLERANCE) << psi;
  // tilted by 0.4 about the turned y axis, the heading stays: q = q_z(1.1) * q_y(0.4)
  const Eigen::Quaterniond q =
      Eigen::AngleAxisd(1.1, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitY());
  EXPECT_NEAR(yaw_from_quat_wxyz({q.w(), q.x(), q.y(), q.z()}), 1.1, TOLERANCE);
}

}  // namespace

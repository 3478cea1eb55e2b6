#include "sim/camera.hpp"

#include <cmath>

#include "utils/units.hpp"

namespace sim {

CameraPose camera_pose(const Eigen::Vector3d& p_WT, const Eigen::Vector4d& q_WT, double head_yaw, double head_pitch) {
  const Eigen::Matrix3d R_WT = quat_to_R(q_WT);
  const Eigen::Matrix3d R_yaw = Rz(head_yaw);
  const Eigen::Matrix3d R_pitch = Ry(head_pitch);
  // p_TC = p_torso_H1 + R_yaw * (p_H1_H2 + R_pitch * p_H2_cam); p_WC = p_WT + R_WT * p_TC; R_WC = R_WT * R_TC
  const Eigen::Vector3d p_TC = t1::p_torso_H1 + R_yaw * (t1::p_H1_H2 + R_pitch * t1::p_H2_cam);
  return {p_WT + R_WT * p_TC, R_WT * (R_yaw * R_pitch)};
}

Eigen::Vector3d head_point(const Eigen::Vector3d& p_WT, const Eigen::Vector4d& q_WT, double head_yaw) {
  return p_WT + quat_to_R(q_WT) * (t1::p_torso_H1 + Rz(head_yaw) * t1::p_H1_H2);
}

Polar polar_from_point(const CameraPose& camera, const Eigen::Vector3d& p_WO) {
  // p_CO = R_WC^T * (p_WO - p_WC)
  const Eigen::Vector3d p_CO = camera.R_WC.transpose() * (p_WO - camera.p_WC);
  return {p_CO.norm(), std::atan2(p_CO.y(), p_CO.x()), std::atan2(p_CO.z(), std::hypot(p_CO.x(), p_CO.y()))};
}

Eigen::Vector3d point_from_polar(const CameraPose& camera, const Polar& reading) {
  // p_CO = r * (cos el cos az, cos el sin az, sin el); p_WO = p_WC + R_WC * p_CO
  const double c = std::cos(reading.el);
  const Eigen::Vector3d p_CO =
      reading.r * Eigen::Vector3d(c * std::cos(reading.az), c * std::sin(reading.az), std::sin(reading.el));
  return camera.p_WC + camera.R_WC * p_CO;
}

bool FieldOfView::contains(const Polar& reading) const {
  return std::abs(reading.az) <= max_azimuth && std::abs(reading.el) <= max_elevation;
}

FieldOfView default_field_of_view() { return {deg_to_rad(60.0), deg_to_rad(45.0)}; }

}  // namespace sim

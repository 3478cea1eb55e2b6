#include "modeling/projection.hpp"

#include <cmath>

Eigen::Matrix3d quat_to_R(const Eigen::Vector4d& q_wxyz) {
  const double w = q_wxyz[0], x = q_wxyz[1], y = q_wxyz[2], z = q_wxyz[3];
  Eigen::Matrix3d R;
  R << 1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),  //
      2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),   //
      2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y);
  return R;
}

Eigen::Matrix3d quat_to_xmat(const Eigen::Vector4d& q_wxyz) { return quat_to_R(q_wxyz); }

Eigen::Matrix3d Rz(double a) {
  const double c = std::cos(a), s = std::sin(a);
  Eigen::Matrix3d R;
  R << c, -s, 0, s, c, 0, 0, 0, 1;
  return R;
}

Eigen::Matrix3d Ry(double a) {
  const double c = std::cos(a), s = std::sin(a);
  Eigen::Matrix3d R;
  R << c, 0, s, 0, 1, 0, -s, 0, c;
  return R;
}

Eigen::Vector3d sph_to_cam(double r, double az, double el) {
  // (r cos el cos az, r cos el sin az, r sin el)
  return Eigen::Vector3d(r * std::cos(el) * std::cos(az), r * std::cos(el) * std::sin(az), r * std::sin(el));
}

Eigen::Vector3d object_world_from_polar_offline(const Eigen::Vector3d& torso_pos_w,
                                                const Eigen::Vector4d& torso_quat_wxyz, double head_yaw,
                                                double head_pitch, double r, double az, double el) {
  const Eigen::Matrix3d R_torso_w = quat_to_R(torso_quat_wxyz);
  const Eigen::Matrix3d R_yaw = Rz(head_yaw);
  const Eigen::Matrix3d R_pitch = Ry(head_pitch);
  const Eigen::Matrix3d R_cam_t = R_yaw * R_pitch;
  // p_cam_t = p_H1 + Rz(yaw) (p_H2 + Ry(pitch) p_cam): the pitch turns p_cam only, p_H1 is not turned
  const Eigen::Vector3d p_cam_t = p_H1 + R_yaw * (p_H2 + R_pitch * p_cam);
  const Eigen::Vector3d p_cam_w = torso_pos_w + R_torso_w * p_cam_t;
  const Eigen::Matrix3d R_cam_w = R_torso_w * R_cam_t;
  const Eigen::Vector3d p_obj_cam = sph_to_cam(r, az, el);
  return p_cam_w + R_cam_w * p_obj_cam;
}

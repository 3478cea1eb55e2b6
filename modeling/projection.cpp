#include "modeling/projection.hpp"

#include <cmath>

Eigen::Vector3d sph_to_cam(double r, double az, double el) {
  // (r cos el cos az, r cos el sin az, r sin el)
  return Eigen::Vector3d(r * std::cos(el) * std::cos(az), r * std::cos(el) * std::sin(az), r * std::sin(el));
}

Eigen::Vector3d object_world_from_polar_offline(const Eigen::Vector3d& p_team_torso,
                                                const Eigen::Vector4d& q_team_torso, double head_yaw, double head_pitch,
                                                double r, double az, double el) {
  const Eigen::Matrix3d R_team_torso = quat_to_R(q_team_torso);
  const Eigen::Matrix3d R_yaw = Rz(head_yaw);
  const Eigen::Matrix3d R_pitch = Ry(head_pitch);
  const Eigen::Matrix3d R_torso_cam = R_yaw * R_pitch;
  // p_torso_cam = p_torso_H1 + Rz(yaw) (p_H1_H2 + Ry(pitch) p_H2_cam): the pitch turns p_H2_cam only
  const Eigen::Vector3d p_torso_cam = t1::p_torso_H1 + R_yaw * (t1::p_H1_H2 + R_pitch * t1::p_H2_cam);
  const Eigen::Vector3d p_team_cam = p_team_torso + R_team_torso * p_torso_cam;
  const Eigen::Matrix3d R_team_cam = R_team_torso * R_torso_cam;
  const Eigen::Vector3d p_cam_obj = sph_to_cam(r, az, el);
  return p_team_cam + R_team_cam * p_cam_obj;
}

// The head camera: its pose through the head chain, and polar readings of points seen from it.
//
// Frame letters as in represetations/spatial.hpp, one letter each: W field frame, T torso, C camera (R_WT maps
// torso-frame vectors into W; p_WC is the camera's position in W). The head chain:
// p_TC = p_torso_H1 + Rz(yaw) * (p_H1_H2 + Ry(pitch) * p_H2_cam), R_TC = Rz(yaw) * Ry(pitch); the camera looks
// along its x axis.
#pragma once

#include <Eigen/Core>

#include "represetations/spatial.hpp"
#include "represetations/t1_body.hpp"

namespace sim {

// the camera's pose in the field frame
struct CameraPose {
  Eigen::Vector3d p_WC;
  Eigen::Matrix3d R_WC;
};

// camera pose from the torso pose (field frame) and the two head angles [rad]
CameraPose camera_pose(const Eigen::Vector3d& p_WT, const Eigen::Vector4d& q_WT, double head_yaw, double head_pitch);
// the point other cameras see as a robot's head: its head pitch joint, field frame
Eigen::Vector3d head_point(const Eigen::Vector3d& p_WT, const Eigen::Vector4d& q_WT, double head_yaw);

// a polar reading from the camera
struct Polar {
  double r = 0.0;   // [m]
  double az = 0.0;  // [rad] in the camera's x-y plane, from x towards y
  double el = 0.0;  // [rad] from that plane towards z
};

// reading of a field-frame point
Polar polar_from_point(const CameraPose& camera, const Eigen::Vector3d& p_WO);
// field-frame point of a reading (the inverse of polar_from_point)
Eigen::Vector3d point_from_polar(const CameraPose& camera, const Polar& reading);

// what the camera sees: |az| and |el| within these bounds, at any distance
struct FieldOfView {
  double max_azimuth;    // [rad]
  double max_elevation;  // [rad]
  bool contains(const Polar& reading) const;
};

// +-60 degrees across, +-45 degrees up and down, no range limit
FieldOfView default_field_of_view();

}  // namespace sim

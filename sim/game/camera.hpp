// The head camera: polar readings of points seen from it, their inverse, and what it can see.
//
// Frame letters as in represetations/spatial.hpp, one letter each: W field frame, C camera (R_WC maps
// camera-frame vectors into W; p_WC is the camera's position in W, p_CO a point O in the camera frame). The
// camera looks along its x axis, y to its left.
#pragma once

#include <Eigen/Core>

#include "represetations/spatial.hpp"

namespace sim {

// the camera's pose in the field frame
struct CameraPose {
  Eigen::Vector3d p_WC = Eigen::Vector3d::Zero();
  Eigen::Matrix3d R_WC = Eigen::Matrix3d::Identity();
};

// a polar reading from the camera
struct Polar {
  double r = 0.0;   // [m]
  double az = 0.0;  // [rad] in the camera's x-y plane, from x towards y
  double el = 0.0;  // [rad] from that plane towards z
};

// reading of a field-frame point: r = |p_CO|, az = atan2(y, x), el = asin(z / r) of p_CO
Polar polar_from_point(const CameraPose& camera, const Eigen::Vector3d& p_WO);
// field-frame point of a reading (the inverse of polar_from_point)
Eigen::Vector3d point_from_polar(const CameraPose& camera, const Polar& reading);

// what the camera sees: |az| and |el| within these bounds, at any distance, without noise or occlusion
struct FieldOfView {
  double max_azimuth;    // [deg]
  double max_elevation;  // [deg]
  bool contains(const Polar& reading) const;
};

// +-60 degrees across and +-60 degrees up and down
FieldOfView default_field_of_view();

}  // namespace sim

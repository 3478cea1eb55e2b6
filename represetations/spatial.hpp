// Rotations and angles shared by the player, the stand-in server and the trainer.
//
// Frame letters, one convention everywhere: R_a_b is the orientation of frame b in frame a, the rotation that
// maps b-vectors into a (R_team_torso turns torso-frame vectors into the team frame); p_a_x is the point x in
// frame a (p_team_cam the camera's position in the team frame). A product is right when the inner letters meet:
// p_team_obj = p_team_cam + R_team_cam * p_cam_obj, R_team_cam = R_team_torso * R_torso_cam.
// Quaternions are stored (w, x, y, z), scalar first, as the server sends them (not Eigen's coefficient order).
// Angles in radians.
#pragma once

#include <cmath>

#include <Eigen/Core>

// rotation matrix of the quaternion (w, x, y, z), used as given (not normalised)
inline Eigen::Matrix3d quat_to_R(const Eigen::Vector4d& q_wxyz) {
  const double w = q_wxyz[0], x = q_wxyz[1], y = q_wxyz[2], z = q_wxyz[3];
  Eigen::Matrix3d R;
  R << 1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),  //
      2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),   //
      2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y);
  return R;
}

// unit quaternion (w, x, y, z) of a turn by angle [rad] about a unit axis
inline Eigen::Vector4d axis_angle_quat(const Eigen::Vector3d& axis, double angle) {
  const Eigen::Vector3d v = std::sin(angle / 2) * axis;
  return {std::cos(angle / 2), v.x(), v.y(), v.z()};
}

// Hamilton product a ⊗ b of quaternions (w, x, y, z): the turn b, then a (as rotations of vectors in a's frame)
inline Eigen::Vector4d quat_mul(const Eigen::Vector4d& a, const Eigen::Vector4d& b) {
  return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3], a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
          a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1], a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}

// rotation by a [rad] about x
inline Eigen::Matrix3d Rx(double a) {
  const double c = std::cos(a), s = std::sin(a);
  Eigen::Matrix3d R;
  R << 1, 0, 0, 0, c, -s, 0, s, c;
  return R;
}

// rotation by a [rad] about z
inline Eigen::Matrix3d Rz(double a) {
  const double c = std::cos(a), s = std::sin(a);
  Eigen::Matrix3d R;
  R << c, -s, 0, s, c, 0, 0, 0, 1;
  return R;
}

// rotation by a [rad] about y
inline Eigen::Matrix3d Ry(double a) {
  const double c = std::cos(a), s = std::sin(a);
  Eigen::Matrix3d R;
  R << c, 0, s, 0, 1, 0, -s, 0, c;
  return R;
}

// yaw of an orientation (w, x, y, z) about the vertical axis, from +x counter-clockwise [rad] in [-pi, pi]
inline double yaw_from_quat_wxyz(const Eigen::Vector4d& q) {
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  // psi = atan2(2(wz + xy), 1 - 2(y^2 + z^2))
  return std::atan2(2.0 * (w * z + x * y), 1.0 - 2.0 * (y * y + z * z));
}

// a planar team-frame vector in the heading frame of yaw [rad]: rotation by -yaw
inline Eigen::Vector2d to_heading_frame(const Eigen::Vector2d& v, double yaw) {
  const double c = std::cos(yaw), s = std::sin(yaw);
  return {c * v.x() + s * v.y(), -s * v.x() + c * v.y()};
}

// value moved by whole periods (high - low) into [low, high), low < high: low + ((value - low) mod period) with
// the flooring remainder; a value a hair below a wrap point, whose remainder rounds up to the period itself,
// gives low
inline double wrap_to(double value, double low, double high) {
  const double period = high - low;
  double r = std::fmod(value - low, period);
  if (r < 0.0) r += period;
  if (r >= period) r = 0.0;
  return r + low;
}

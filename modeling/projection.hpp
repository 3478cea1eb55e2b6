// Camera-to-world projection: polar readings of the head camera into the team frame, through the head chain.
#pragma once

#include <Eigen/Core>

// Frame letters: R_a_b is the orientation of frame a in frame b (it maps a-vectors into b), p_x_b a point x in
// frame b; w is the team frame, t (torso) the torso, cam the camera (the head frame's axes, x the viewing
// direction). Angles in radians, lengths in metres, quaternions (w, x, y, z) scalar first, never normalised here.

// head chain offsets [m]: torso origin -> head yaw joint, in the torso frame
inline const Eigen::Vector3d p_H1{0.0625, 0.0, 0.243};
// head yaw joint -> head pitch joint, in the frame turned by the head yaw
inline const Eigen::Vector3d p_H2{0.0, 0.0, 0.06185};
// head pitch joint -> camera, in the head frame (turned by yaw and pitch)
inline const Eigen::Vector3d p_cam{0.05, 0.0, 0.12};

// rotation matrix of the quaternion (w, x, y, z), used as given (not normalised)
Eigen::Matrix3d quat_to_R(const Eigen::Vector4d& q_wxyz);
// the same matrix as quat_to_R: the world model's torso rotation matrix
Eigen::Matrix3d quat_to_xmat(const Eigen::Vector4d& q_wxyz);
// rotation by a [rad] about z
Eigen::Matrix3d Rz(double a);
// rotation by a [rad] about y
Eigen::Matrix3d Ry(double a);
// camera-frame vector of a polar reading: distance r [m], azimuth az and elevation el [rad]
Eigen::Vector3d sph_to_cam(double r, double az, double el);
// team-frame position of an object seen at (r, az, el) by the camera, from the torso pose in the team frame and
// the head yaw and pitch [rad]
Eigen::Vector3d object_world_from_polar_offline(const Eigen::Vector3d& torso_pos_w,
                                                const Eigen::Vector4d& torso_quat_wxyz, double head_yaw,
                                                double head_pitch, double r, double az, double el);

// Camera-to-world projection: polar readings of the head camera into the team frame, through the head chain.
// Frame letters as in represetations/spatial.hpp: team the team frame, torso the torso, cam the camera (the head
// frame's axes, x the viewing direction). Quaternions are never normalised here.
#pragma once

#include <Eigen/Core>

#include "represetations/spatial.hpp"
#include "represetations/t1_body.hpp"

// camera-frame vector of a polar reading: distance r [m], azimuth az and elevation el [rad]
Eigen::Vector3d sph_to_cam(double r, double az, double el);
// team-frame position of an object seen at (r, az, el) by the camera, from the torso pose in the team frame and
// the head yaw and pitch [rad]
Eigen::Vector3d object_world_from_polar_offline(const Eigen::Vector3d& p_team_torso,
                                                const Eigen::Vector4d& q_team_torso, double head_yaw, double head_pitch,
                                                double r, double az, double el);

// Facts of model "T1" beside its joints: the control period, the torso heights that tell lying from standing,
// the head chain to the camera.
#pragma once

#include <Eigen/Core>

namespace t1 {

// game time between two server messages, one joint command per joint each
inline constexpr double CONTROL_PERIOD = 0.02;  // [s]
// torso origin heights above the floor that tell lying from standing, lowest first [m]
// lower than this: fallen (the player's model and the server's record)
inline constexpr double FALLEN_HEIGHT = 0.3;
// lower than this, or the torso's z axis tilted until its vertical component is below DOWN_UP_Z: down for the
// walking network (ends a training episode as a fall); above it and within 30 deg of upright: upright time of a
// get-up try
inline constexpr double DOWN_HEIGHT = 0.45;
inline constexpr double DOWN_UP_Z = 0.5;
// above this (and within 37 deg of upright) when a get-up routine ends: it hands a standing robot to the
// walking network
inline constexpr double HANDED_OVER_HEIGHT = 0.5;
// above this for 1 s and not fallen: the robot stood (again), for the evaluations' fall counting
inline constexpr double STOOD_HEIGHT = 0.55;
// above this (and within 25 deg of upright) 1 s after its routine: a get-up try succeeded
inline constexpr double UP_HEIGHT = 0.6;
// standing in the default pose
inline constexpr double STANDING_HEIGHT = 0.66;

// head chain offsets [m]: torso origin -> head yaw joint, in the torso frame
inline const Eigen::Vector3d p_torso_H1{0.0625, 0.0, 0.243};
// head yaw joint -> head pitch joint, in the frame turned by the head yaw
inline const Eigen::Vector3d p_H1_H2{0.0, 0.0, 0.06185};
// head pitch joint -> camera, in the head frame (turned by yaw and pitch)
inline const Eigen::Vector3d p_H2_cam{0.05, 0.0, 0.12};
// head pitch joint -> the "head" marker other robots' cameras see, in the head frame
inline const Eigen::Vector3d p_H2_head_marker{0.01, 0.0, 0.11};

}  // namespace t1

// Facts of model "T1" beside its joints: the control period, when it has fallen, the head chain to the camera.
#pragma once

#include <Eigen/Core>

namespace t1 {

// game time between two server messages, one joint command per joint each
inline constexpr double CONTROL_PERIOD = 0.02;  // [s]
// a torso origin lower than this above the floor has fallen
inline constexpr double FALLEN_HEIGHT = 0.3;  // [m]

// head chain offsets [m]: torso origin -> head yaw joint, in the torso frame
inline const Eigen::Vector3d p_torso_H1{0.0625, 0.0, 0.243};
// head yaw joint -> head pitch joint, in the frame turned by the head yaw
inline const Eigen::Vector3d p_H1_H2{0.0, 0.0, 0.06185};
// head pitch joint -> camera, in the head frame (turned by yaw and pitch)
inline const Eigen::Vector3d p_H2_cam{0.05, 0.0, 0.12};

}  // namespace t1

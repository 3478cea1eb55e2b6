// Where a robot's camera and the three markers other cameras see of it are, from its sensors alone: the
// trunk pose and the 23 joint angles carried through the body tree of the T1 model.
#pragma once

#include <Eigen/Core>

#include "sim/game/camera.hpp"
#include "sim/worlds/world.hpp"

namespace sim {

// one robot's camera (t1::p_H2_cam of the head-pitch body) and markers, field frame
struct RobotMarkers {
  CameraPose camera;                                     // camera point and the head-pitch body's axes
  Eigen::Vector3d head = Eigen::Vector3d::Zero();        // [m] "head"
  Eigen::Vector3d left_foot = Eigen::Vector3d::Zero();   // [m] "lfoot": origin of the left foot body
  Eigen::Vector3d right_foot = Eigen::Vector3d::Zero();  // [m] "rfoot": origin of the right foot body
};

// forward kinematics of the body tree: each body's frame is its parent's moved by the body's offset and
// turned by its joint's angle about the joint's axis (R_Wb = R_Wparent * R_axis(q), p_Wb = p_Wparent +
// R_Wparent * offset); the trunk's frame is the torso position and quaternion of the sensors
RobotMarkers robot_markers(const RobotSensors& sensors);

// heading of a torso orientation (w, x, y, z): the direction of the torso's x axis seen from above, or of
// its z axis (towards the head) when the x axis points nearly straight up or down [rad]
double torso_heading(const Eigen::Vector4d& quat);

}  // namespace sim

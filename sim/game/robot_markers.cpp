#include "sim/game/robot_markers.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "represetations/spatial.hpp"
#include "represetations/t1_body.hpp"
#include "represetations/t1_joints.hpp"
#include "sim/worlds/physics/t1_model.hpp"

namespace sim {

namespace {

// index of a body of the model by name, -1 when there is none
constexpr int body_index(std::string_view name) {
  for (int b = 0; b < T1_BODY_COUNT; ++b)
    if (T1_BODIES[static_cast<std::size_t>(b)].name == name) return b;
  return -1;
}

constexpr int LEFT_FOOT = body_index("left_foot");
constexpr int RIGHT_FOOT = body_index("right_foot");
static_assert(LEFT_FOOT > 0 && RIGHT_FOOT > 0 && T1_BODIES[T1_HEAD].name == "H2");
static_assert(T1_BODY_COUNT == t1::JOINT_COUNT + 1);

Eigen::Matrix3d rotation_about(char axis, double angle) {
  return axis == 'x' ? Rx(angle) : axis == 'y' ? Ry(angle) : Rz(angle);
}

Eigen::Vector3d vector(const std::array<double, 3>& v) { return {v[0], v[1], v[2]}; }

}  // namespace

RobotMarkers robot_markers(const RobotSensors& sensors) {
  std::array<Eigen::Matrix3d, T1_BODY_COUNT> R_Wb;
  std::array<Eigen::Vector3d, T1_BODY_COUNT> p_Wb;
  R_Wb[T1_TRUNK] = quat_to_R(sensors.torso_quat.normalized());
  p_Wb[T1_TRUNK] = sensors.torso_pos;
  // body k + 1 carries joint k; every parent comes before its children in the table
  for (std::size_t b = 1; b < T1_BODY_COUNT; ++b) {
    const T1Body& body = T1_BODIES[b];
    const auto parent = static_cast<std::size_t>(body.parent);
    p_Wb[b] = p_Wb[parent] + R_Wb[parent] * vector(body.pos);
    R_Wb[b] = R_Wb[parent] * rotation_about(t1::JOINTS[b - 1].axis, sensors.joint_angle[b - 1]);
  }
  RobotMarkers markers;
  markers.camera = {p_Wb[T1_HEAD] + R_Wb[T1_HEAD] * t1::p_H2_cam, R_Wb[T1_HEAD]};
  markers.head = p_Wb[T1_HEAD] + R_Wb[T1_HEAD] * t1::p_H2_head_marker;
  markers.left_foot = p_Wb[LEFT_FOOT];
  markers.right_foot = p_Wb[RIGHT_FOOT];
  return markers;
}

double torso_heading(const Eigen::Vector4d& quat) {
  const Eigen::Matrix3d R_WT = quat_to_R(quat);
  // the torso's x axis in the field frame; lying on the back or front it points up or down
  Eigen::Vector3d axis = R_WT.col(0);
  if (std::hypot(axis.x(), axis.y()) < 0.3) axis = R_WT.col(2);
  return std::atan2(axis.y(), axis.x());
}

}  // namespace sim

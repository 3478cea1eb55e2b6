// The 23 joints of model "T1": index constants and one table of names, ranges, force limits, default pose and
// walking gains, read by index everywhere in the program, the stand-in server, the trainer and the benchmarks.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace t1 {

// number of joints of model "T1"
inline constexpr int JOINT_COUNT = 23;

// what is known of one joint
struct JointFacts {
  std::string_view readable;   // motor name of keyframe files ("Left_Knee_Pitch")
  std::string_view motor;      // server motor name of joint commands ("lle4")
  std::string_view perceptor;  // the server's name of the joint's perceptor ("q_llj4")
  char axis;                   // 'x', 'y' or 'z' of the child body frame; a positive angle turns about +axis
  double lower;                // [rad] range
  double upper;                // [rad]
  double force_limit;          // [N m] largest torque the joint's motor gives
  double speed_limit;          // [rad/s]
  double default_angle;        // [rad] the standing pose (the walking network's default pose)
  int walk_kp;                 // proportional gain of the walking network's commands
  int walk_kv;                 // derivative gain of the walking network's commands
};

// every joint, by joint index
inline constexpr std::array<JointFacts, JOINT_COUNT> JOINTS = {{
    {"Head_yaw", "he1", "q_hj1", 'z', -1.57, 1.57, 7, 12.56, 0.0, 20, 2},
    {"Head_pitch", "he2", "q_hj2", 'y', -0.35, 1.22, 7, 12.56, 0.0, 20, 2},
    {"Left_Shoulder_Pitch", "lae1", "q_laj1", 'y', -3.31, 1.22, 18, 18.84, 0.0, 20, 2},
    {"Left_Shoulder_Roll", "lae2", "q_laj2", 'x', -1.74, 1.57, 18, 18.84, -1.4, 20, 2},
    {"Left_Elbow_Pitch", "lae3", "q_laj3", 'y', -2.27, 2.27, 18, 18.84, 0.0, 20, 2},
    {"Left_Elbow_Yaw", "lae4", "q_laj4", 'z', -2.44, 0, 18, 18.84, -0.4, 20, 2},
    {"Right_Shoulder_Pitch", "rae1", "q_raj1", 'y', -3.31, 1.22, 18, 18.84, 0.0, 20, 2},
    {"Right_Shoulder_Roll", "rae2", "q_raj2", 'x', -1.57, 1.74, 18, 18.84, 1.4, 20, 2},
    {"Right_Elbow_Pitch", "rae3", "q_raj3", 'y', -2.27, 2.27, 18, 18.84, 0.0, 20, 2},
    {"Right_Elbow_Yaw", "rae4", "q_raj4", 'z', 0, 2.44, 18, 18.84, 0.4, 20, 2},
    {"Waist", "te1", "q_tj1", 'z', -1.57, 1.57, 30, 10.88, 0.0, 50, 3},
    {"Left_Hip_Pitch", "lle1", "q_llj1", 'y', -1.8, 1.57, 45, 12.5, -0.2, 30, 3},
    {"Left_Hip_Roll", "lle2", "q_llj2", 'x', -0.2, 1.57, 30, 10.9, 0.0, 30, 3},
    {"Left_Hip_Yaw", "lle3", "q_llj3", 'z', -1, 1, 30, 10.9, 0.0, 30, 3},
    {"Left_Knee_Pitch", "lle4", "q_llj4", 'y', 0, 2.34, 60, 11.7, 0.4, 30, 3},
    {"Left_Ankle_Pitch", "lle5", "q_llj5", 'y', -0.87, 0.35, 20, 18.8, -0.2, 10, 3},
    {"Left_Ankle_Roll", "lle6", "q_llj6", 'x', -0.44, 0.44, 15, 12.4, 0.0, 10, 3},
    {"Right_Hip_Pitch", "rle1", "q_rlj1", 'y', -1.8, 1.57, 45, 12.5, -0.2, 30, 3},
    {"Right_Hip_Roll", "rle2", "q_rlj2", 'x', -1.57, 0.2, 30, 10.9, 0.0, 30, 3},
    {"Right_Hip_Yaw", "rle3", "q_rlj3", 'z', -1, 1, 30, 10.9, 0.0, 30, 3},
    {"Right_Knee_Pitch", "rle4", "q_rlj4", 'y', 0, 2.34, 60, 11.7, 0.4, 30, 3},
    {"Right_Ankle_Pitch", "rle5", "q_rlj5", 'y', -0.87, 0.35, 20, 18.8, -0.2, 10, 3},
    {"Right_Ankle_Roll", "rle6", "q_rlj6", 'x', -0.44, 0.44, 15, 12.4, 0.0, 10, 3},
}};

// one field of every joint, by joint index
template <typename T>
constexpr std::array<T, JOINT_COUNT> joint_column(T JointFacts::*field) {
  std::array<T, JOINT_COUNT> column{};
  for (std::size_t j = 0; j < column.size(); ++j) column[j] = JOINTS[j].*field;
  return column;
}

// server motor name of each joint
inline constexpr std::array<std::string_view, JOINT_COUNT> MOTOR_NAMES = joint_column(&JointFacts::motor);
// the standing pose [rad]: shoulder roll -1.4 / 1.4, elbow yaw -0.4 / 0.4, hip pitch -0.2, knee 0.4,
// ankle pitch -0.2, all else 0
inline constexpr std::array<double, JOINT_COUNT> DEFAULT_POSE = joint_column(&JointFacts::default_angle);
// the walking network's gains
inline constexpr std::array<int, JOINT_COUNT> WALK_KP = joint_column(&JointFacts::walk_kp);
inline constexpr std::array<int, JOINT_COUNT> WALK_KV = joint_column(&JointFacts::walk_kv);

// joint index of a server motor name ("he1" -> 0), or -1
constexpr int joint_of_motor(std::string_view motor) {
  for (std::size_t j = 0; j < JOINTS.size(); ++j)
    if (JOINTS[j].motor == motor) return static_cast<int>(j);
  return -1;
}
// joint index of a readable motor name ("Head_yaw" -> 0), or -1
constexpr int joint_of_readable(std::string_view readable) {
  for (std::size_t j = 0; j < JOINTS.size(); ++j)
    if (JOINTS[j].readable == readable) return static_cast<int>(j);
  return -1;
}

}  // namespace t1

// index of each joint in every joint list of the program
namespace JointsList {
inline constexpr int HEAD_YAW = 0;
inline constexpr int HEAD_PITCH = 1;
inline constexpr int LEFT_SHOULDER_PITCH = 2;
inline constexpr int LEFT_SHOULDER_ROLL = 3;
inline constexpr int LEFT_ELBOW_PITCH = 4;
inline constexpr int LEFT_ELBOW_YAW = 5;
inline constexpr int RIGHT_SHOULDER_PITCH = 6;
inline constexpr int RIGHT_SHOULDER_ROLL = 7;
inline constexpr int RIGHT_ELBOW_PITCH = 8;
inline constexpr int RIGHT_ELBOW_YAW = 9;
inline constexpr int WAIST = 10;
inline constexpr int LEFT_HIP_PITCH = 11;
inline constexpr int LEFT_HIP_ROLL = 12;
inline constexpr int LEFT_HIP_YAW = 13;
inline constexpr int LEFT_KNEE_PITCH = 14;
inline constexpr int LEFT_ANKLE_PITCH = 15;
inline constexpr int LEFT_ANKLE_ROLL = 16;
inline constexpr int RIGHT_HIP_PITCH = 17;
inline constexpr int RIGHT_HIP_ROLL = 18;
inline constexpr int RIGHT_HIP_YAW = 19;
inline constexpr int RIGHT_KNEE_PITCH = 20;
inline constexpr int RIGHT_ANKLE_PITCH = 21;
inline constexpr int RIGHT_ANKLE_ROLL = 22;
}  // namespace JointsList

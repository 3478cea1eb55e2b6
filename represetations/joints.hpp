// Joint record of one server message and the named joint indices of model "T1".
#pragma once

#include <vector>

// joint perceptors of one message, in order of arrival (the server sends joint order)
struct Joints {
  std::vector<double> positions;  // [deg]
  std::vector<double> speeds;     // [deg/s]
};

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
// number of joints of model "T1"
inline constexpr int COUNT = 23;
}  // namespace JointsList

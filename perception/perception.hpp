// Snapshot of the latest server message, with the torso pose in the team frame.
#pragma once

#include <Eigen/Core>
#include <optional>
#include <string>

#include "communication/communication.hpp"
#include "represetations/joints.hpp"

// the own team's name as the server reports it; decides the side and recognises teammates
inline constexpr const char* HOME_TEAM_NAME = "Tavrelings";

class Perception {
 public:
  explicit Perception(Communication& com);

  // receive one frame and fill every field from it
  void perceive();

  Communication& com;
  Joints joints_pos;
  Eigen::Vector3d torso_pos = Eigen::Vector3d::Zero();  // [m] team frame
  Eigen::Vector3d gyro_pos = Eigen::Vector3d::Zero();   // [deg/s] about the torso axes
  Eigen::Vector3d acc = Eigen::Vector3d::Zero();        // [m/s^2] along the torso axes
  // torso orientation (w, x, y, z), scalar first: rotation from the torso axes to the team frame
  Eigen::Vector4d quat_pos = Eigen::Vector4d::Zero();
  // ball reading from the head camera: distance [m], azimuth [deg], elevation [deg]; empty when not seen
  std::optional<Eigen::Vector3d> ball_pos;
  double time = 0.0;  // [s] game time
  std::string playmode;
  std::string my_side;  // "left" or "right"

 private:
  std::string _payload;
};

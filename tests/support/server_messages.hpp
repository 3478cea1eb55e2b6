// Texts of server messages as the simulation server sends them, for tests.
#pragma once

#include <array>
#include <optional>
#include <string>

struct MessageScene {
  double time = 0.0;  // [s] GS -> t
  // [s] time -> now; nothing: 1000 s ahead of time, the two clocks advancing together
  std::optional<double> now;
  bool sim_clock = true;  // the (time (now T)) perceptor; false: none
  std::string playmode = "PlayOn";
  std::string team_left = "Tavrelings";  // GS -> tl
  double torso[3] = {-10.0, 0.0, 0.66};  // [m] field frame
  double quat[4] = {1.0, 0.0, 0.0, 0.0};
  double gyro[3] = {0.12, -0.34, 0.05};  // [deg/s]
  double acc[3] = {0.03, -0.02, 9.81};   // [m/s^2] upright: gravity's reaction along the torso's z
  bool ball_seen = true;
  double ball_pol[3] = {5.0, 10.0, -20.0};  // [m, deg, deg]
  int teammates = 3;                        // seen teammates (ids 2..), with head readings
  int opponents = 3;                        // seen opponents
  bool joints = true;                       // the 23 HJ perceptors
  // [deg] head yaw and pitch (joints 0 and 1) instead of the default joint angles
  std::optional<std::array<double, 2>> head;
  // the content of the See expression ("(B (pol 1 0 0)) (P ...)"), instead of ball and players
  std::optional<std::string> see;
};

// a full message: simulation time, 23 joints, inertial readings, torso pose, game state and what the camera sees
std::string server_message(const MessageScene& scene = {});

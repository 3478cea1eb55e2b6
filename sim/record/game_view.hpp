// What a record line and the field picture show of the game at the end of a cycle.
#pragma once

#include <Eigen/Core>
#include <array>
#include <string>
#include <vector>

#include "represetations/t1_body.hpp"
#include "sim/field/field.hpp"
#include "sim/game/game_status.hpp"
#include "sim/worlds/world.hpp"

namespace sim {

// one robot in the game
struct RobotView {
  std::string team;
  int number = 0;
  Side side = Side::LEFT;
  Eigen::Vector3d pos = Eigen::Vector3d::Zero();  // torso origin, field frame [m]
  Eigen::Vector4d quat{1.0, 0.0, 0.0, 0.0};       // torso orientation (w, x, y, z), field frame
  bool fallen = false;  // pos z below t1::FALLEN_HEIGHT (the record's flag); by t1::FallRule once FallMarks marked it
  std::array<double, JOINT_COUNT> joints{};  // joint angles, joint order [rad]
};

struct GameView {
  double time = 0.0;  // [s] game clock
  std::string playmode;
  int goals_left = 0;
  int goals_right = 0;
  std::string team_left;                           // empty before the first registration
  std::string team_right;                          // empty before a second team registers
  Eigen::Vector3d ball = Eigen::Vector3d::Zero();  // centre, field frame [m]
  std::vector<RobotView> robots;                   // left team first, each team by number
  bool finished = false;                           // the game is over
};

// the game as the server holds it now
GameView game_view(const GameStatus& game);

}  // namespace sim

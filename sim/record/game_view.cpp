#include "sim/record/game_view.hpp"

#include <algorithm>
#include <cmath>

#include "sim/game/camera.hpp"
#include "sim/server.hpp"

namespace sim {

GameView game_view(const Server& server) {
  GameView view;
  view.time = static_cast<double>(server.summary.cycles) * Server::CYCLE;
  view.playmode = play_mode_name(server.referee.playmode);
  view.goals_left = server.referee.goals_left;
  view.goals_right = server.referee.goals_right;
  if (!server.teams.empty()) view.team_left = server.teams[0];
  if (server.teams.size() > 1) view.team_right = server.teams[1];
  view.ball = server.world.ball_position();
  for (const auto& player : server.players) {
    if (player->gone) continue;
    const RobotSensors s = server.world.sensors(player->robot);
    view.robots.push_back({player->team, player->number, player->side, s.torso_pos, s.torso_quat,
                           s.torso_pos.z() < t1::FALLEN_HEIGHT, s.joint_angle});
  }
  std::sort(view.robots.begin(), view.robots.end(), [](const RobotView& a, const RobotView& b) {
    return std::pair(a.side, a.number) < std::pair(b.side, b.number);
  });
  return view;
}

double torso_heading(const Eigen::Vector4d& quat) {
  const Eigen::Matrix3d R_WT = quat_to_R(quat);
  // the torso's x axis in the field frame; lying on the back or front it points up or down
  Eigen::Vector3d axis = R_WT.col(0);
  if (std::hypot(axis.x(), axis.y()) < 0.3) axis = R_WT.col(2);
  return std::atan2(axis.y(), axis.x());
}

}  // namespace sim

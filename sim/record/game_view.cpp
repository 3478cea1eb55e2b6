#include "sim/record/game_view.hpp"

#include <algorithm>
#include <cmath>

namespace sim {

GameView game_view(const GameStatus& game) {
  GameView view;
  view.time = static_cast<double>(game.summary.cycles) * t1::CONTROL_PERIOD;
  view.playmode = play_mode_name(game.referee.playmode);
  view.goals_left = game.referee.goals_left;
  view.goals_right = game.referee.goals_right;
  if (!game.teams.empty()) view.team_left = game.teams[0];
  if (game.teams.size() > 1) view.team_right = game.teams[1];
  view.ball = game.world.ball_position();
  for (const PlayerStatus& player : game.players) {
    const RobotSensors s = game.world.sensors(player.robot);
    view.robots.push_back({std::string(player.team), player.number, player.side, s.torso_pos, s.torso_quat,
                           s.torso_pos.z() < t1::FALLEN_HEIGHT, s.joint_angle});
    // (FallMarks::mark turns the fallen flag into the fall rule's, for the picture)
  }
  std::sort(view.robots.begin(), view.robots.end(),
            [](const RobotView& a, const RobotView& b) { return side_then_number(a, b); });
  return view;
}

}  // namespace sim

#include "sim/record/status_lines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "represetations/t1_body.hpp"
#include "sim/game/activity.hpp"
#include "sim/game/robot_markers.hpp"
#include "sim/log/server_log.hpp"

namespace sim {

namespace {

double game_seconds(const GameStatus& game) {
  return static_cast<double>(game.summary.cycles) / Referee::CYCLES_PER_SECOND;
}

}  // namespace

std::vector<const PlayerStatus*> by_side_and_number(const GameStatus& game) {
  std::vector<const PlayerStatus*> order;
  for (const PlayerStatus& player : game.players) order.push_back(&player);
  std::sort(order.begin(), order.end(),
            [](const PlayerStatus* a, const PlayerStatus* b) { return side_then_number(*a, *b); });
  return order;
}

std::string StatusLines::text(const GameStatus& game) {
  std::string out = "t " + seconds_text(game_seconds(game)) + "  " +
                    std::string(play_mode_name(game.referee.playmode)) + "  score " +
                    std::to_string(game.referee.goals_left) + ":" + std::to_string(game.referee.goals_right) + "\n";
  for (const PlayerStatus* listed : by_side_and_number(game)) {
    const PlayerStatus& player = *listed;
    const RobotSensors s = game.world.sensors(player.robot);
    const bool fallen = s.torso_pos.z() < t1::FALLEN_HEIGHT;
    const double heading = torso_heading(s.torso_quat);
    const auto last = _seen.find(player.id);
    const bool seen = last != _seen.end();
    const double moved =
        seen ? std::hypot(s.torso_pos.x() - last->second.pos.x(), s.torso_pos.y() - last->second.pos.y()) : 0.0;
    const double turned = seen ? std::abs(std::remainder(heading - last->second.heading, 2 * std::numbers::pi)) : 0.0;
    const std::string_view word = activity_word(player.activity, fallen, seen && last->second.fallen, moved, turned);
    _seen[player.id] = {s.torso_pos, heading, fallen};
    char line[160];
    std::snprintf(line, sizeof line, "  %-12s %d  x %7.2f  y %7.2f  z %5.2f  %-7s %s\n",
                  std::string(player.team).c_str(), player.number, s.torso_pos.x(), s.torso_pos.y(), s.torso_pos.z(),
                  fallen ? "fallen" : "upright", std::string(word).c_str());
    out += line;
  }
  // the players gone since are forgotten
  std::erase_if(_seen, [&](const auto& entry) {
    return std::none_of(game.players.begin(), game.players.end(),
                        [&](const PlayerStatus& p) { return p.id == entry.first; });
  });
  return out;
}

std::vector<std::string> end_of_run_lines(const GameStatus& game, bool interrupted) {
  const ServerSummary& summary = game.summary;
  const std::string time = seconds_text(game_seconds(game));
  std::vector<std::string> lines{"t " + time + ": game " + (interrupted ? "interrupted" : "over") +
                                 ", connections closed"};
  for (const PlayerStatus* player : by_side_and_number(game))
    lines.push_back("player " + std::string(player->team) + " " + std::to_string(player->number) + ": " +
                    std::to_string(player->messages) + " messages, " + std::to_string(player->replies) + " replies");
  const std::string right = game.teams.size() > 1 && !game.teams[1].empty() ? game.teams[1] : "(none)";
  const std::string left = game.teams.empty() || game.teams[0].empty() ? "(none)" : game.teams[0];
  lines.push_back("summary: " + std::to_string(summary.cycles) + " cycles, " + time + " s of game time; players " +
                  std::to_string(summary.registered) + " registered, " + std::to_string(game.players.size()) +
                  " playing at the end, " + std::to_string(summary.dropped) + " dropped, " +
                  std::to_string(summary.turned_away) + " turned away; messages " + std::to_string(summary.messages) +
                  ", replies " + std::to_string(summary.replies) + "; cycles with one reply from every player " +
                  std::to_string(summary.complete_cycles) + " of " + std::to_string(summary.cycles) +
                  "; unknown commands ignored " + std::to_string(summary.unknown_commands) + "; score " + left + " " +
                  std::to_string(game.referee.goals_left) + ":" + std::to_string(game.referee.goals_right) + " " +
                  right);
  return lines;
}

}  // namespace sim

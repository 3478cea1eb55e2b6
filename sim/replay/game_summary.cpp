#include "sim/replay/game_summary.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "utils/printable.hpp"

namespace sim {

namespace {

double ground_distance(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  return std::hypot(b.x() - a.x(), b.y() - a.y());
}

std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

}  // namespace

GameSummary summarize(const Record& record, const std::string& rules_left, const std::string& rules_right) {
  GameSummary s;
  s.team_left = record.team_left;
  s.team_right = record.team_right;
  const RecordedFrame& first = record.frames.front();
  const RecordedFrame& last = record.frames.back();
  s.seconds = last.time;
  s.goals_left = last.goals_left;
  s.goals_right = last.goals_right;

  TeamSummary teams[2];
  teams[0].name = record.team_left;
  teams[1].name = record.team_right;
  teams[0].rules = rules_left;
  teams[1].rules = rules_right;
  // the kick under way: its team (0 left, 1 right, -1 none) and where the ball was when it was kicked
  int kicking_team = -1;
  Eigen::Vector3d kicked_from = Eigen::Vector3d::Zero();
  double ball_speed_before = 0.0;
  const auto end_kick = [&](const Eigen::Vector3d& ball) {
    if (kicking_team < 0) return;
    const double metres = ground_distance(kicked_from, ball);
    teams[kicking_team].kick_metres += metres;
    teams[kicking_team].longest_kick = std::max(teams[kicking_team].longest_kick, metres);
    kicking_team = -1;
  };
  std::set<std::pair<bool, int>> seen;  // (left, number)
  for (const RecordedRobot& robot : first.robots) seen.insert({robot.left, robot.number});
  for (std::size_t f = 1; f < record.frames.size(); ++f) {
    const RecordedFrame& before = record.frames[f - 1];
    const RecordedFrame& now = record.frames[f];
    const double dt = now.time - before.time;
    for (const bool left : {true, false}) {
      const int goals_now = left ? now.goals_left : now.goals_right;
      const int goals_before = left ? before.goals_left : before.goals_right;
      if (goals_now > goals_before)
        s.goals.push_back({now.time, left ? record.team_left : record.team_right, left, goals_now - goals_before});
    }
    const double ball_step = ground_distance(before.ball, now.ball);
    if (ball_step <= BALL_PLACEMENT_SPEED * dt) s.ball_metres += ball_step;
    const double ball_speed = dt > 0.0 ? ball_step / dt : 0.0;
    if (ball_speed > BALL_PLACEMENT_SPEED) {
      end_kick(before.ball);
    } else if (ball_speed > KICK_SPEED && ball_speed_before <= KICK_SPEED) {
      const RecordedRobot* kicker = nullptr;
      for (const RecordedRobot& robot : before.robots)
        if (ground_distance(robot.pos, before.ball) < KICK_REACH &&
            (!kicker || ground_distance(robot.pos, before.ball) < ground_distance(kicker->pos, before.ball)))
          kicker = &robot;
      if (kicker) {
        end_kick(before.ball);
        kicking_team = kicker->left ? 0 : 1;
        kicked_from = before.ball;
        ++teams[kicking_team].kicks;
      }
    } else if (ball_speed < KICK_REST) {
      end_kick(now.ball);
    }
    ball_speed_before = ball_speed;

    std::map<std::pair<bool, int>, const RecordedRobot*> previous;
    for (const RecordedRobot& robot : before.robots) previous[{robot.left, robot.number}] = &robot;
    for (const RecordedRobot& robot : now.robots) {
      seen.insert({robot.left, robot.number});
      const auto found = previous.find({robot.left, robot.number});
      if (found == previous.end()) continue;
      const RecordedRobot& was = *found->second;
      TeamSummary& team = teams[robot.left ? 0 : 1];
      if (was.fallen) team.seconds_fallen += dt;
      if (!was.fallen && robot.fallen) ++team.falls;
      if (was.fallen && !robot.fallen) ++team.get_ups;
      const double step = ground_distance(was.pos, robot.pos);
      if (!was.fallen && !robot.fallen && step <= ROBOT_PLACEMENT_SPEED * dt) team.metres_walked += step;
    }
  }
  end_kick(last.ball);
  for (const auto& [left, number] : seen) ++teams[left ? 0 : 1].robots;
  for (TeamSummary& team : teams)
    if (team.robots > 0) s.teams.push_back(std::move(team));
  return s;
}

std::string summary_text(const GameSummary& s) {
  // team names come from the record: written so that a terminal shows them and acts on none of their bytes
  const std::string left = s.team_left.empty() ? "(no left team)" : printable(s.team_left);
  const std::string right = s.team_right.empty() ? "(no right team)" : printable(s.team_right);
  std::string out = format("%s %d : %d %s   after %.1f s of game time\n", left.c_str(), s.goals_left, s.goals_right,
                           right.c_str(), s.seconds);
  if (s.goals.empty()) {
    out += "goals: none\n";
  } else {
    out += "goals:";
    for (std::size_t g = 0; g < s.goals.size(); ++g) {
      out += format("%s %.1f s %s", g == 0 ? "" : ",", s.goals[g].time, printable(s.goals[g].team).c_str());
      if (s.goals[g].count > 1) out += format(" (%d goals)", s.goals[g].count);
    }
    out += "\n";
  }
  out += format("ball travelled %.0f m\n", s.ball_metres);
  if (!s.teams.empty()) {
    out += format("%-16s %6s %9s %6s %8s %8s\n", "team", "robots", "walked", "falls", "get-ups", "fallen");
    for (const TeamSummary& t : s.teams)
      out += format("%-16s %6d %7.0f m %6d %8d %6.1f s\n", printable(t.name).c_str(), t.robots, t.metres_walked,
                    t.falls, t.get_ups, t.seconds_fallen);
    out += format("%-16s %6s %12s %12s  %s\n", "team", "kicks", "kicked", "longest", "rules");
    for (const TeamSummary& t : s.teams)
      out += format("%-16s %6d %10.0f m %10.1f m  %s\n", printable(t.name).c_str(), t.kicks, t.kick_metres,
                    t.longest_kick, t.rules.empty() ? "-" : printable(t.rules).c_str());
  }
  return out;
}

}  // namespace sim

#include "sim/replay/game_summary.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "sim/game/robot_markers.hpp"
#include "utils/printable.hpp"

namespace sim {

namespace {

double ground_distance(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  return std::hypot(b.x() - a.x(), b.y() - a.y());
}

const RecordedRobot* find_robot(const RecordedFrame& frame, const RecordedRobot& robot) {
  for (const RecordedRobot& other : frame.robots)
    if (other.left == robot.left && other.number == robot.number) return &other;
  return nullptr;
}

// the field places of a robot's feet (the foot bodies' origins) from its torso pose and joints
std::optional<std::array<Eigen::Vector3d, 2>> feet(const RecordedRobot& robot) {
  if (!robot.joints) return std::nullopt;
  RobotSensors sensors;
  sensors.torso_pos = robot.pos;
  sensors.torso_quat = robot.quat;
  sensors.joint_angle = *robot.joints;
  const RobotMarkers markers = robot_markers(sensors);
  return std::array<Eigen::Vector3d, 2>{markers.left_foot, markers.right_foot};
}

// the fastest speed of `robot`'s foot nearer the ball of frame f over the frame steps f - 1 -> f and f -> f + 1
// [m/s]; none when the record lacks the joints to tell
std::optional<double> foot_speed(const Record& record, std::size_t f, const RecordedRobot& robot) {
  const auto at_kick = feet(robot);
  if (!at_kick) return std::nullopt;
  const Eigen::Vector3d& ball = record.frames[f].ball;
  const int side = ground_distance((*at_kick)[0], ball) <= ground_distance((*at_kick)[1], ball) ? 0 : 1;
  std::optional<double> fastest;
  for (std::size_t step = std::max<std::size_t>(f, 1); step <= f + 1 && step < record.frames.size(); ++step) {
    const RecordedFrame& before = record.frames[step - 1];
    const RecordedFrame& now = record.frames[step];
    const RecordedRobot* was = find_robot(before, robot);
    const RecordedRobot* is = find_robot(now, robot);
    const double dt = now.time - before.time;
    if (!was || !is || dt <= 0.0) continue;
    const auto from = feet(*was);
    const auto to = feet(*is);
    if (!from || !to) continue;
    fastest = std::max(fastest.value_or(0.0), ground_distance((*from)[side], (*to)[side]) / dt);
  }
  return fastest;
}

std::string format(const char* pattern, auto... values) {
  // snprintf cuts a longer text at 255 characters, so each call should format no more than about
  // one line.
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
  teams[1].left = false;
  teams[0].rules = rules_left;
  teams[1].rules = rules_right;
  // the kick under way (an index into s.kicks, -1 for none) and the last robot to touch the ball
  int kick = -1;
  const RecordedRobot* toucher = nullptr;
  const auto end_kick = [&](const Eigen::Vector3d& ball) {
    if (kick < 0) return;
    KickEvent& event = s.kicks[static_cast<std::size_t>(kick)];
    event.to = ball.head<2>();
    event.metres = (event.to - event.from).norm();
    TeamSummary& team = teams[event.left ? 0 : 1];
    team.kick_metres += event.metres;
    team.longest_kick = std::max(team.longest_kick, event.metres);
    kick = -1;
  };
  double ball_speed_before = 0.0;
  std::set<std::pair<bool, int>> seen;  // (left, number)
  for (const RecordedRobot& robot : first.robots) seen.insert({robot.left, robot.number});
  for (std::size_t f = 1; f < record.frames.size(); ++f) {
    const RecordedFrame& before = record.frames[f - 1];
    const RecordedFrame& now = record.frames[f];
    const double dt = now.time - before.time;
    const RecordedRobot* nearest = nullptr;
    for (const RecordedRobot& robot : before.robots)
      if (!nearest || ground_distance(robot.pos, before.ball) < ground_distance(nearest->pos, before.ball))
        nearest = &robot;
    if (nearest && ground_distance(nearest->pos, before.ball) < TOUCH_REACH) toucher = nearest;
    for (const bool left : {true, false}) {
      const int goals_now = left ? now.goals_left : now.goals_right;
      const int goals_before = left ? before.goals_left : before.goals_right;
      if (goals_now <= goals_before) continue;
      GoalEvent goal{now.time, left ? record.team_left : record.team_right, left, goals_now - goals_before};
      if (toucher) {
        goal.scorer = toucher->number;
        goal.scorer_left = toucher->left;
      }
      s.goals.push_back(goal);
    }
    const double ball_step = ground_distance(before.ball, now.ball);
    if (ball_step <= BALL_PLACEMENT_SPEED * dt) s.ball_metres += ball_step;
    const double ball_speed = dt > 0.0 ? ball_step / dt : 0.0;
    if (ball_speed > BALL_PLACEMENT_SPEED) {
      // the referee's ball: whoever touched it before does not score with it
      end_kick(before.ball);
      toucher = nullptr;
    } else if (ball_speed >= KICK_SPEED && ball_speed_before < KICK_SPEED) {
      // the nearest robot within reach whose foot swung (before.robots in order of distance)
      std::vector<const RecordedRobot*> near;
      for (const RecordedRobot& robot : before.robots)
        if (ground_distance(robot.pos, before.ball) < KICK_REACH) near.push_back(&robot);
      std::sort(near.begin(), near.end(), [&](const RecordedRobot* a, const RecordedRobot* b) {
        return ground_distance(a->pos, before.ball) < ground_distance(b->pos, before.ball);
      });
      // the rise as the kick rule saw it: the kicker, else the nearest robot
      std::optional<BallRise> rise;
      for (const RecordedRobot* robot : near) {
        const std::optional<double> foot = foot_speed(record, f - 1, *robot);
        const bool kicked = !foot || *foot > KICK_FOOT_SPEED;
        if (!rise || kicked) rise = BallRise{before.time, ball_speed, robot->left, robot->number, foot.value_or(-1.0)};
        if (!kicked) continue;
        end_kick(before.ball);
        kick = static_cast<int>(s.kicks.size());
        s.kicks.push_back({before.time, robot->left, robot->number, before.ball.head<2>()});
        ++teams[robot->left ? 0 : 1].kicks;
        toucher = robot;
        rise->kick = true;
        break;
      }
      if (rise) s.rises.push_back(*rise);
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
      const GoalEvent& goal = s.goals[g];
      out += format("%s %.1f s %s", g == 0 ? "" : ",", goal.time, printable(goal.team).c_str());
      if (goal.scorer > 0 && goal.scorer_left == goal.left) out += format(" %d", goal.scorer);
      if (goal.scorer > 0 && goal.scorer_left != goal.left)
        out += format(" (own goal by %s %d)", printable(goal.scorer_left ? s.team_left : s.team_right).c_str(),
                      goal.scorer);
      if (goal.count > 1) out += format(" (%d goals)", goal.count);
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

std::string rises_text(const GameSummary& s) {
  std::string out = format(
      "rises of the ball to %.1f m/s or more with a robot within %.1f m (a kick: its foot by the "
      "ball faster than %.1f m/s)\n",
      KICK_SPEED, KICK_REACH, KICK_FOOT_SPEED);
  out += format("%8s %10s  %-20s %10s  %s\n", "time", "ball", "robot", "foot", "kick");
  for (const BallRise& rise : s.rises) {
    const std::string robot = printable(rise.left ? s.team_left : s.team_right) + " " + std::to_string(rise.number);
    out += format("%6.1f s %6.2f m/s  ", rise.time, rise.ball_speed) + robot;
    out += std::string(robot.size() < 21 ? 21 - robot.size() : 1, ' ');
    out += rise.foot_speed < 0.0 ? format("%10s", "no joints") : format("%6.2f m/s", rise.foot_speed);
    out += rise.kick ? "  kick\n" : "  -\n";
  }
  return out;
}

}  // namespace sim

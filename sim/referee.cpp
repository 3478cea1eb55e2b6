#include "sim/referee.hpp"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// game times are sums of 0.02 s steps in floating point: a play mode's time is up within this of its length
constexpr double TIME_TOLERANCE = 1e-9;  // [s]

Side other(Side side) { return side == Side::LEFT ? Side::RIGHT : Side::LEFT; }

// the play mode of a set play for one side
const char* for_side(Side side, const char* left, const char* right) { return side == Side::LEFT ? left : right; }

}  // namespace

Referee::Referee(RefereeTimes referee_times) : times(referee_times) {}

std::vector<PlayModeChange> Referee::update(double t, World& world, std::span<const Side> touching) {
  std::vector<PlayModeChange> changes;
  if (playmode != "BeforeKickOff" && !game_over()) play_time = static_cast<double>(++_play_cycles) / CYCLES_PER_SECOND;
  if (game_over()) return changes;
  for (const Side side : touching) last_touch = side;
  if (play_time >= times.half - TIME_TOLERANCE) {
    _change("GameOver", t, changes);
    return changes;
  }
  const double in_mode = t - mode_since + TIME_TOLERANCE;
  if (playmode == "BeforeKickOff") {
    if (in_mode >= times.kickoff_wait) _set_play("KickOff_Left", world.ball_position(), t, world, changes);
  } else if (playmode == "Goal_Left" || playmode == "Goal_Right") {
    const Side kicks_off = playmode == "Goal_Left" ? Side::RIGHT : Side::LEFT;
    if (in_mode >= times.goal_pause)
      _set_play(for_side(kicks_off, "KickOff_Left", "KickOff_Right"), {0.0, 0.0, BALL_RADIUS}, t, world, changes);
  } else if (playmode != "PlayOn") {
    const bool moved = (world.ball_position() - placed_ball).norm() > BALL_MOVED;
    if (!touching.empty() || moved || in_mode >= times.set_play) _change("PlayOn", t, changes);
  }
  if (playmode == "PlayOn") _judge_ball(t, world, changes);
  return changes;
}

void Referee::_judge_ball(double t, World& world, std::vector<PlayModeChange>& changes) {
  const Eigen::Vector3d ball = world.ball_position();
  const GoalSide goal = ball_in_goal(ball);
  if (goal == GoalSide::RIGHT_GOAL) {
    ++goals_left;
    return _change("Goal_Left", t, changes);
  }
  if (goal == GoalSide::LEFT_GOAL) {
    ++goals_right;
    return _change("Goal_Right", t, changes);
  }
  const double side_y = ball.y() < 0.0 ? -FIELD_HALF_WIDTH : FIELD_HALF_WIDTH;
  if (std::abs(ball.y()) > FIELD_HALF_WIDTH + BALL_RADIUS) {
    // with no touch seen, the team defending the half the ball left from
    const Side kicks = last_touch ? other(*last_touch) : (ball.x() < 0.0 ? Side::LEFT : Side::RIGHT);
    const Eigen::Vector3d spot{std::clamp(ball.x(), -FIELD_HALF_LENGTH, FIELD_HALF_LENGTH), side_y, BALL_RADIUS};
    return _set_play(for_side(kicks, "KickIn_Left", "KickIn_Right"), spot, t, world, changes);
  }
  if (std::abs(ball.x()) > FIELD_HALF_LENGTH + BALL_RADIUS) {
    const double sign = ball.x() < 0.0 ? -1.0 : 1.0;
    const Side defender = sign < 0.0 ? Side::LEFT : Side::RIGHT;
    if (last_touch == defender)
      return _set_play(for_side(other(defender), "corner_kick_left", "corner_kick_right"),
                       {sign * FIELD_HALF_LENGTH, side_y, BALL_RADIUS}, t, world, changes);
    const double x = sign * (FIELD_HALF_LENGTH - GOALIE_AREA_DEPTH / 2.0);
    return _set_play(for_side(defender, "goal_kick_left", "goal_kick_right"), {x, 0.0, BALL_RADIUS}, t, world,
                     changes);
  }
}

bool Referee::beams_allowed() const {
  return playmode == "BeforeKickOff" || playmode == "Goal_Left" || playmode == "Goal_Right";
}

void Referee::_set_play(const char* mode, const Eigen::Vector3d& ball, double t, World& world,
                        std::vector<PlayModeChange>& changes) {
  world.place_ball(ball);
  placed_ball = ball;
  _change(mode, t, changes);
}

void Referee::_change(std::string to, double t, std::vector<PlayModeChange>& changes) {
  changes.push_back({playmode, to, t});
  playmode = std::move(to);
  mode_since = t;
}

}  // namespace sim

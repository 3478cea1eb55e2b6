#include "sim/game/referee.hpp"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// game times are sums of 0.02 s steps in floating point: a play mode's time is up within this of its length
constexpr double TIME_TOLERANCE = 1e-9;  // [s]

Side other(Side side) { return side == Side::LEFT ? Side::RIGHT : Side::LEFT; }

// the play mode of a set play for one side
PlayMode for_side(Side side, PlayMode left, PlayMode right) { return side == Side::LEFT ? left : right; }

// the team taking a kick-off, kick-in, corner kick or free kick: the set plays whose kicker may not touch
// the ball twice in a row
std::optional<Side> kicking_team(PlayMode mode) {
  switch (mode) {
    case PlayMode::KICK_OFF_LEFT:
    case PlayMode::KICK_IN_LEFT:
    case PlayMode::CORNER_KICK_LEFT:
    case PlayMode::FREE_KICK_LEFT:
    case PlayMode::DIRECT_FREE_KICK_LEFT:
      return Side::LEFT;
    case PlayMode::KICK_OFF_RIGHT:
    case PlayMode::KICK_IN_RIGHT:
    case PlayMode::CORNER_KICK_RIGHT:
    case PlayMode::FREE_KICK_RIGHT:
    case PlayMode::DIRECT_FREE_KICK_RIGHT:
      return Side::RIGHT;
    default:
      return std::nullopt;
  }
}

// the sign of the x of a team's goal line: -1 for the left team, +1 for the right one
double goal_sign(Side side) { return side == Side::LEFT ? -1.0 : 1.0; }

// some part of the ball over the goalie area of the side's goal, seen from above
bool over_goalie_area(const Eigen::Vector3d& ball, Side side) {
  const double x = goal_sign(side) * ball.x();  // towards that goal line
  return x >= FIELD_HALF_LENGTH - GOALIE_AREA_DEPTH - BALL_RADIUS && x <= FIELD_HALF_LENGTH + BALL_RADIUS &&
         std::abs(ball.y()) <= GOALIE_AREA_HALF_WIDTH + BALL_RADIUS;
}

// where the ball of a side's goal kick is put: in its goalie area, half its depth before the goal
Eigen::Vector3d goal_kick_spot(Side side) {
  return {goal_sign(side) * (FIELD_HALF_LENGTH - GOALIE_AREA_DEPTH / 2.0), 0.0, BALL_RADIUS};
}

}  // namespace

Referee::Referee(RefereeTimes referee_times) : times(referee_times) {}

std::vector<PlayModeChange> Referee::update(double t, World& world, std::span<const BallTouch> touching,
                                            TeamSizes teams) {
  std::vector<PlayModeChange> changes;
  if (playmode != PlayMode::BEFORE_KICK_OFF && !game_over())
    play_time = static_cast<double>(++_play_cycles) / CYCLES_PER_SECOND;
  if (game_over()) return changes;
  for (const BallTouch& touch : touching) last_touch = touch.side;
  // a robot that touched the ball at the last update too goes on with the same touch
  std::vector<BallTouch> begun;
  for (const BallTouch& touch : touching)
    if (std::find(_touching.begin(), _touching.end(), touch) == _touching.end()) begun.push_back(touch);
  _touching.assign(touching.begin(), touching.end());
  if (play_time >= times.half - TIME_TOLERANCE) {
    _change(PlayMode::GAME_OVER, t, changes);
    return changes;
  }
  const double in_mode = t - mode_since + TIME_TOLERANCE;
  if (playmode == PlayMode::BEFORE_KICK_OFF) {
    if (in_mode >= times.kickoff_wait) {
      const Eigen::Vector3d lies = world.ball_position();
      const bool moved = kick_off_spot && (lies - *kick_off_spot).norm() > KICK_OFF_SPOT_TOLERANCE;
      _set_play(PlayMode::KICK_OFF_LEFT, moved ? *kick_off_spot : lies, t, world, changes);
    }
  } else if (playmode == PlayMode::GOAL_LEFT || playmode == PlayMode::GOAL_RIGHT) {
    const Side kicks_off = playmode == PlayMode::GOAL_LEFT ? Side::RIGHT : Side::LEFT;
    if (in_mode >= times.goal_pause)
      _set_play(for_side(kicks_off, PlayMode::KICK_OFF_LEFT, PlayMode::KICK_OFF_RIGHT), {0.0, 0.0, BALL_RADIUS}, t,
                world, changes);
  } else if (playmode == PlayMode::PLAY_ON) {
    if (_judge_touches(touching, begun, teams, t, world, changes)) return changes;
  } else if (playmode == PlayMode::GOAL_KICK_LEFT || playmode == PlayMode::GOAL_KICK_RIGHT) {
    const Side defender = playmode == PlayMode::GOAL_KICK_LEFT ? Side::LEFT : Side::RIGHT;
    if (!over_goalie_area(world.ball_position(), defender)) {
      _change(PlayMode::PLAY_ON, t, changes);
    } else if (in_mode >= times.set_play) {
      world.place_ball(
          {goal_sign(defender) * (FIELD_HALF_LENGTH - GOALIE_AREA_DEPTH), GOALIE_AREA_HALF_WIDTH, BALL_RADIUS});
      _change(PlayMode::PLAY_ON, t, changes);
    }
  } else {
    const bool moved = (world.ball_position() - placed_ball).norm() > BALL_MOVED;
    if (!touching.empty() || moved || in_mode >= times.set_play) {
      // the kicker: the one robot touching the ball, if it is of the team taking the set play
      const std::optional<Side> team = kicking_team(playmode);
      if (team && touching.size() == 1 && touching.front().side == *team) {
        kicker = touching.front();
        indirect = playmode == PlayMode::FREE_KICK_LEFT || playmode == PlayMode::FREE_KICK_RIGHT;
      }
      _change(PlayMode::PLAY_ON, t, changes);
    }
  }
  if (playmode == PlayMode::PLAY_ON) _judge_ball(t, world, changes);
  return changes;
}

bool Referee::_judge_touches(std::span<const BallTouch> touching, std::span<const BallTouch> begun, TeamSizes teams,
                             double t, World& world, std::vector<PlayModeChange>& changes) {
  for (const BallTouch& touch : touching)
    if (kicker && touch != *kicker) kicker.reset();
  if (!kicker) {
    indirect = false;
    return false;
  }
  const bool again = std::find(begun.begin(), begun.end(), *kicker) != begun.end();
  if (!again || (kicker->side == Side::LEFT ? teams.left : teams.right) < 2) return false;
  // a double touch: the other team's indirect free kick where the ball is, on the ground in the field
  const Eigen::Vector3d ball = world.ball_position();
  const Eigen::Vector3d spot{std::clamp(ball.x(), -FIELD_HALF_LENGTH, FIELD_HALF_LENGTH),
                             std::clamp(ball.y(), -FIELD_HALF_WIDTH, FIELD_HALF_WIDTH), BALL_RADIUS};
  _set_play(for_side(other(kicker->side), PlayMode::FREE_KICK_LEFT, PlayMode::FREE_KICK_RIGHT), spot, t, world,
            changes);
  return true;
}

void Referee::_judge_ball(double t, World& world, std::vector<PlayModeChange>& changes) {
  const Eigen::Vector3d ball = world.ball_position();
  const GoalSide goal = ball_in_goal(ball);
  if (goal != GoalSide::NONE) {
    const Side scorer = goal == GoalSide::RIGHT_GOAL ? Side::LEFT : Side::RIGHT;
    // the kicker's team straight from its indirect free kick: no goal
    if (indirect && kicker && kicker->side == scorer)
      return _set_play(for_side(other(scorer), PlayMode::GOAL_KICK_LEFT, PlayMode::GOAL_KICK_RIGHT),
                       goal_kick_spot(other(scorer)), t, world, changes);
    ++(scorer == Side::LEFT ? goals_left : goals_right);
    return _change(scorer == Side::LEFT ? PlayMode::GOAL_LEFT : PlayMode::GOAL_RIGHT, t, changes);
  }
  const double side_y = ball.y() < 0.0 ? -FIELD_HALF_WIDTH : FIELD_HALF_WIDTH;
  if (std::abs(ball.y()) > FIELD_HALF_WIDTH + BALL_RADIUS) {
    // with no touch seen, the team defending the half the ball left from
    const Side kicks = last_touch ? other(*last_touch) : (ball.x() < 0.0 ? Side::LEFT : Side::RIGHT);
    const Eigen::Vector3d spot{std::clamp(ball.x(), -FIELD_HALF_LENGTH, FIELD_HALF_LENGTH), side_y, BALL_RADIUS};
    return _set_play(for_side(kicks, PlayMode::KICK_IN_LEFT, PlayMode::KICK_IN_RIGHT), spot, t, world, changes);
  }
  if (std::abs(ball.x()) > FIELD_HALF_LENGTH + BALL_RADIUS) {
    const Side defender = ball.x() < 0.0 ? Side::LEFT : Side::RIGHT;
    if (last_touch == defender)
      return _set_play(for_side(other(defender), PlayMode::CORNER_KICK_LEFT, PlayMode::CORNER_KICK_RIGHT),
                       {goal_sign(defender) * FIELD_HALF_LENGTH, side_y, BALL_RADIUS}, t, world, changes);
    return _set_play(for_side(defender, PlayMode::GOAL_KICK_LEFT, PlayMode::GOAL_KICK_RIGHT), goal_kick_spot(defender),
                     t, world, changes);
  }
}

bool Referee::beams_allowed() const {
  return playmode == PlayMode::BEFORE_KICK_OFF || playmode == PlayMode::GOAL_LEFT || playmode == PlayMode::GOAL_RIGHT;
}

void Referee::_set_play(PlayMode mode, const Eigen::Vector3d& ball, double t, World& world,
                        std::vector<PlayModeChange>& changes) {
  world.place_ball(ball);
  placed_ball = ball;
  kicker.reset();
  indirect = false;
  _change(mode, t, changes);
}

void Referee::_change(PlayMode to, double t, std::vector<PlayModeChange>& changes) {
  changes.push_back({playmode, to, t});
  playmode = to;
  mode_since = t;
}

}  // namespace sim

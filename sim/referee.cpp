/*
 * Steps the play mode along the game clock. Each update first books the elapsed time, then applies
 * the timed changes, and only then looks for a goal, so a goal can be counted in the very update
 * that starts "PlayOn". Changes made here go through _change, which keeps mode_since and the
 * returned list in step with playmode.
 */
#include "sim/referee.hpp"

namespace sim {

namespace {
// game times are sums of 0.02 s steps in floating point: a play mode's time is up within this of its length
constexpr double TIME_TOLERANCE = 1e-9;  // [s]
}  // namespace

Referee::Referee(double kickoff, double pause) : kickoff_time(kickoff), goal_pause(pause) {}

std::vector<PlayModeChange> Referee::update(double t, World& world) {
  std::vector<PlayModeChange> changes;
  // The step is booked under the mode that was in force before this update, so _last_update must
  // be moved on only afterwards.
  if (playmode != "BeforeKickOff") play_time += t - _last_update;
  _last_update = t;
  if (playmode == "BeforeKickOff" && t - mode_since >= kickoff_time - TIME_TOLERANCE) _change("PlayOn", t, changes);
  // Tested after the kick-off rule, so a new "BeforeKickOff" lasts at least until the next update,
  // even with a kickoff_time of 0.
  if ((playmode == "Goal_Left" || playmode == "Goal_Right") && t - mode_since >= goal_pause - TIME_TOLERANCE) {
    world.place_ball({0.0, 0.0, BALL_RADIUS});
    _change("BeforeKickOff", t, changes);
  }
  if (playmode == "PlayOn") {
    const GoalSide goal = ball_in_goal(world.ball_position());
    if (goal == GoalSide::RIGHT_GOAL) {
      ++goals_left;
      _change("Goal_Left", t, changes);
    } else if (goal == GoalSide::LEFT_GOAL) {
      ++goals_right;
      _change("Goal_Right", t, changes);
    }
  }
  return changes;
}

bool Referee::beams_allowed() const {
  return playmode == "BeforeKickOff" || playmode == "Goal_Left" || playmode == "Goal_Right";
}

void Referee::_change(std::string to, double t, std::vector<PlayModeChange>& changes) {
  // Must come before the move below: it still needs the old playmode and an intact `to`.
  changes.push_back({playmode, to, t});
  playmode = std::move(to);
  mode_since = t;
}

}  // namespace sim

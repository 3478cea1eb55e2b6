// The referee: play modes on the game clock, goals, and the kick-off after a goal.
#pragma once

#include <string>
#include <vector>

#include "sim/world.hpp"

namespace sim {

// one change of play mode
struct PlayModeChange {
  std::string from;
  std::string to;
  double time;  // [s] game time of the change
};

class Referee {
 public:
  // kickoff_time: length of "BeforeKickOff"; goal_pause: length of "Goal_Left" / "Goal_Right" [s]
  Referee(double kickoff_time, double goal_pause);

  // look at the world at game time t and change the play mode as the rules say:
  //   "BeforeKickOff" for kickoff_time, then "PlayOn";
  //   in "PlayOn", the ball in the right goal gives "Goal_Left" (the left team scored), in the left goal
  //   "Goal_Right"; after goal_pause the ball goes back to the centre spot and "BeforeKickOff" begins again
  // Returns the changes made, in order.
  std::vector<PlayModeChange> update(double t, World& world);

  // beams are obeyed only in "BeforeKickOff", "Goal_Left" and "Goal_Right"
  bool beams_allowed() const;

  double kickoff_time;    // [s]
  double goal_pause;      // [s]
  std::string playmode = "BeforeKickOff";
  double mode_since = 0.0;  // [s] game time the current play mode began
  double play_time = 0.0;   // [s] game time spent outside "BeforeKickOff"
  int goals_left = 0;       // goals scored by the team on the left
  int goals_right = 0;      // goals scored by the team on the right

 private:
  double _last_update = 0.0;  // [s] game time of the last update
  void _change(std::string to, double t, std::vector<PlayModeChange>& changes);
};

}  // namespace sim

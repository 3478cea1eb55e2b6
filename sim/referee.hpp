// The referee: play modes on the clocks, kick-offs, goals, the ball out of the field, the end of the half.
#pragma once

#include <Eigen/Core>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/world.hpp"

namespace sim {

// one change of play mode
struct PlayModeChange {
  std::string from;
  std::string to;
  double time;  // [s] server time of the change
};

// how long the play modes last
struct RefereeTimes {
  double kickoff_wait = 3.0;  // [s] server time in "BeforeKickOff" before the game is started
  double goal_pause = 3.0;    // [s] server time in "Goal_Left" / "Goal_Right"
  double set_play = 15.0;     // [s] longest kick-off, kick-in, goal kick or corner kick before "PlayOn"
  double half = 300.0;        // [s] play time of the half, then "GameOver"
};

class Referee {
 public:
  // a set play ends when the ball lies this far from where it was placed, also when no touch was seen
  static constexpr double BALL_MOVED = 0.05;  // [m]

  explicit Referee(RefereeTimes times);

  // cycles in a second of game time (the cycle is 0.02 s)
  static constexpr double CYCLES_PER_SECOND = 50.0;

  // the game at server time t, one cycle after the last update, after a step in which robots of the `touching` sides touched the ball:
  //   "BeforeKickOff" for kickoff_wait, then "KickOff_Left" (the ball stays where it lies);
  //   a kick-off, kick-in, goal kick or corner kick: "PlayOn" once the ball is touched or has moved, or after
  //   set_play;
  //   in "PlayOn" the whole ball in the right goal gives "Goal_Left" (the left team scored), in the left goal
  //   "Goal_Right"; wholly over a side line "KickIn_Left"/"KickIn_Right" for the team that did not touch it
  //   last, the ball on the line where it left; wholly over a goal line beside the goal, "corner_kick_left"/
  //   "corner_kick_right" for the attackers, the ball at that corner, when the defending team touched it last,
  //   else "goal_kick_left"/"goal_kick_right" for the defending team, the ball in its goalie area;
  //   after goal_pause "KickOff_Right" after "Goal_Left" ("KickOff_Left" after "Goal_Right"), the ball on the
  //   centre spot;
  //   once the play time reaches half, "GameOver", for good.
  // The play time runs in every mode but "BeforeKickOff" and "GameOver", a cycle per update, and is kept as
  // whole cycles / CYCLES_PER_SECOND, so that it is always the double nearest to its 2-decimal value (a sum
  // of 0.02 s steps drifts below it, and the messages cut it towards zero). Returns the changes made, in order.
  std::vector<PlayModeChange> update(double t, World& world, std::span<const Side> touching);

  // beams are obeyed only in "BeforeKickOff", "Goal_Left" and "Goal_Right"
  bool beams_allowed() const;
  bool game_over() const { return playmode == "GameOver"; }

  RefereeTimes times;
  std::string playmode = "BeforeKickOff";
  double mode_since = 0.0;         // [s] server time the current play mode began
  double play_time = 0.0;          // [s] the game clock
  int goals_left = 0;              // goals scored by the team on the left
  int goals_right = 0;             // goals scored by the team on the right
  std::optional<Side> last_touch;  // the team of the robot that touched the ball last
  Eigen::Vector3d placed_ball = Eigen::Vector3d::Zero();  // [m] where the ball of the current set play lay

 private:
  void _change(std::string to, double t, std::vector<PlayModeChange>& changes);
  // a set play (a kick-off, kick-in, goal kick or corner kick), the ball put at rest where it is played from
  void _set_play(const char* mode, const Eigen::Vector3d& ball, double t, World& world,
                 std::vector<PlayModeChange>& changes);
  // goals and the ball leaving the field, in "PlayOn"
  void _judge_ball(double t, World& world, std::vector<PlayModeChange>& changes);
  long _play_cycles = 0;  // cycles of play time
};

}  // namespace sim

// The referee: play modes on the clocks, set plays, goals, the ball out of the field, double touches, the end
// of the half.
#pragma once

#include <Eigen/Core>
#include <optional>
#include <span>
#include <vector>

#include "sim/game/play_mode.hpp"
#include "sim/worlds/world.hpp"

namespace sim {

// one change of play mode
struct PlayModeChange {
  PlayMode from;
  PlayMode to;
  double time;  // [s] server time of the change
};

// how long the play modes last
struct RefereeTimes {
  double kickoff_wait = 3.0;  // [s] server time in "BeforeKickOff" before the game is started
  double goal_pause = 3.0;    // [s] server time in "Goal_Left" / "Goal_Right"
  // [s] longest kick-off, kick-in, corner kick or free kick before "PlayOn", and longest goal kick before
  // its ball is dropped
  double set_play = 15.0;
  double half = 300.0;  // [s] play time of the half, then "GameOver"
};

// a robot touching the ball: its team and its player number
struct BallTouch {
  Side side = Side::LEFT;
  int number = 0;
  bool operator==(const BallTouch&) const = default;
};

// the robots each team has in the game
struct TeamSizes {
  int left = 0;
  int right = 0;
};

class Referee {
 public:
  // a set play other than a goal kick ends when the ball lies this far from where it was placed, also when
  // no touch was seen
  static constexpr double BALL_MOVED = 0.05;  // [m]
  // a ball moved further than this from kick_off_spot in "BeforeKickOff" is put back on it at the first kick-off
  static constexpr double KICK_OFF_SPOT_TOLERANCE = 0.01;  // [m]

  explicit Referee(RefereeTimes times);

  // cycles in a second of game time (the cycle is 0.02 s)
  static constexpr double CYCLES_PER_SECOND = 50.0;

  // the game at server time t, one cycle after the last update, after a step in which the `touching` robots
  // touched the ball, with `teams` robots in the teams:
  //   "BeforeKickOff" for kickoff_wait, then "KickOff_Left" with the ball on kick_off_spot (where it lies when it
  //   is within KICK_OFF_SPOT_TOLERANCE of the spot or no spot is set);
  //   a kick-off, kick-in, corner kick or free kick: "PlayOn" once the ball is touched or has moved, or after
  //   set_play; when a single robot of the team taking it touched it, that robot is the kicker;
  //   a goal kick: "PlayOn" once the whole ball has left the goalie area, or after set_play with the ball
  //   dropped at the area's corner (x -(L - 4) for the left goal, +(L - 4) for the right one, y +7.3);
  //   in "PlayOn" the kicker of a team of more than one robot touching the ball again (a touch that begins
  //   in this cycle) before any other robot has touched it gives the other team "free_kick_left"/
  //   "free_kick_right" (an indirect free kick) with the ball at rest where it is;
  //   the whole ball in the right goal gives "Goal_Left" (the left team scored), in the left goal
  //   "Goal_Right", but a goal of the kicker's team straight from its indirect free kick, no other robot
  //   having touched the ball, gives a goal kick to the defending team instead; wholly over a side line
  //   "KickIn_Left"/"KickIn_Right" for the team that did not touch it last, the ball on the line where it
  //   left; wholly over a goal line beside the goal, "corner_kick_left"/"corner_kick_right" for the
  //   attackers, the ball at that corner, when the defending team touched it last, else "goal_kick_left"/
  //   "goal_kick_right" for the defending team, the ball in its goalie area;
  //   after goal_pause "KickOff_Right" after "Goal_Left" ("KickOff_Left" after "Goal_Right"), the ball on the
  //   centre spot;
  //   once the play time reaches half, "GameOver", for good.
  // The play time runs in every mode but "BeforeKickOff" and "GameOver", a cycle per update, and is kept as
  // whole cycles / CYCLES_PER_SECOND, so that it is always the double nearest to its 2-decimal value (a sum
  // of 0.02 s steps drifts below it, and the messages cut it towards zero). Returns the changes made, in order.
  std::vector<PlayModeChange> update(double t, World& world, std::span<const BallTouch> touching, TeamSizes teams);

  // beams are obeyed only in "BeforeKickOff", "Goal_Left" and "Goal_Right"
  bool beams_allowed() const;
  bool game_over() const { return playmode == PlayMode::GAME_OVER; }

  RefereeTimes times;
  PlayMode playmode = PlayMode::BEFORE_KICK_OFF;
  double mode_since = 0.0;                                // [s] server time the current play mode began
  double play_time = 0.0;                                 // [s] the game clock
  int goals_left = 0;                                     // goals scored by the team on the left
  int goals_right = 0;                                    // goals scored by the team on the right
  std::optional<Side> last_touch;                         // the team of the robot that touched the ball last
  Eigen::Vector3d placed_ball = Eigen::Vector3d::Zero();  // [m] where the ball of the current set play lay
  // [m] where the ball lies at the first kick-off, whatever robots did to it in "BeforeKickOff"
  std::optional<Eigen::Vector3d> kick_off_spot;
  // the robot that took the last kick-off, kick-in, corner kick or free kick, until another robot touches the
  // ball
  std::optional<BallTouch> kicker;
  bool indirect = false;  // the kicker took an indirect free kick: its team cannot score yet

 private:
  void _change(PlayMode to, double t, std::vector<PlayModeChange>& changes);
  // a set play, the ball put at rest where it is played from
  void _set_play(PlayMode mode, const Eigen::Vector3d& ball, double t, World& world,
                 std::vector<PlayModeChange>& changes);
  // the kicker touching the ball again in "PlayOn", with `begun` the touches that began in this cycle: true
  // when that gave a free kick
  bool _judge_touches(std::span<const BallTouch> touching, std::span<const BallTouch> begun, TeamSizes teams, double t,
                      World& world, std::vector<PlayModeChange>& changes);
  // goals and the ball leaving the field, in "PlayOn"
  void _judge_ball(double t, World& world, std::vector<PlayModeChange>& changes);
  long _play_cycles = 0;             // cycles of play time
  std::vector<BallTouch> _touching;  // the robots touching the ball at the last update
};

}  // namespace sim

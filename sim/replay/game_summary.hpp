// What a person wants to know of a recorded game in ten seconds: score, goals, and what each team did.
#pragma once

#include <Eigen/Core>
#include <string>
#include <vector>

#include "sim/replay/replay_record.hpp"

namespace sim {

struct GoalEvent {
  double time = 0.0;  // [s] game time of the first frame with the new score
  std::string team;   // the team that scored
  bool left = true;   // scored by the left team
  int count = 1;      // goals the score rose by in that frame; one entry for them all, however many
  // the scorer: the last robot that kicked the ball or had it within TOUCH_REACH before the goal; 0 when none did
  int scorer = 0;
  bool scorer_left = true;  // the scorer's side: the other side than `left` is an own goal
};

// one kick: the ball sent off by a robot's foot (see KICK_SPEED)
struct KickEvent {
  double time = 0.0;                               // [s] game time of the frame before the ball's rise
  bool left = true;                                // kicked by a robot of the left team
  int number = 0;                                  // the kicker's number
  Eigen::Vector2d from = Eigen::Vector2d::Zero();  // [m] the ball at the kick
  Eigen::Vector2d to = Eigen::Vector2d::Zero();    // [m] the ball where it rested or was kicked again
  double metres = 0.0;                             // [m] from `from` to `to` in a straight line
};

// a rise of the ball's speed to KICK_SPEED or more with robots within KICK_REACH: what the kick rule saw
struct BallRise {
  double time = 0.0;        // [s] game time of the frame before the rise
  double ball_speed = 0.0;  // [m/s] over the frame step of the rise
  bool left = true;         // the kicker's side, or the nearest robot's when none kicked
  int number = 0;
  double foot_speed = -1.0;  // [m/s] of that robot's foot nearer the ball (see KICK_SPEED); -1 without joints
  bool kick = false;
};

struct TeamSummary {
  std::string name;
  bool left = true;             // plays on the left
  int robots = 0;               // robots of the team seen in the record
  double metres_walked = 0.0;   // [m] torso travel over the ground while upright, beams left out
  int falls = 0;                // upright -> fallen
  int get_ups = 0;              // fallen -> upright
  double seconds_fallen = 0.0;  // [s] summed over the team's robots
  int kicks = 0;                // kicks by robots of the team (see KICK_SPEED)
  double kick_metres = 0.0;     // [m] how far those kicks went, summed (each from the kick to where the ball
                                // rested or was kicked again, in a straight line)
  double longest_kick = 0.0;    // [m]
  std::string rules;            // the decision rules the team played, when the caller knows them
};

struct GameSummary {
  double seconds = 0.0;  // [s] game time of the last frame
  std::string team_left;
  std::string team_right;
  int goals_left = 0;
  int goals_right = 0;
  std::vector<GoalEvent> goals;
  std::vector<KickEvent> kicks;    // in the order of the game
  std::vector<BallRise> rises;     // in the order of the game
  double ball_metres = 0.0;        // [m] ball travel over the ground, placements by the referee left out
  std::vector<TeamSummary> teams;  // the left team first; only teams that were recorded
};

// A kick: the ball's speed between two frames rises to KICK_SPEED or more from below it, and a robot's torso was
// within KICK_REACH of the ball in the frame before; of those robots the nearest whose foot nearer the ball moved
// faster than KICK_FOOT_SPEED over one of the two frame steps up to the rise kicked it (a robot whose joints the
// record lacks passes on the ball alone). The kick ends when the ball goes slower than KICK_REST or is kicked
// again. The player's kicks sent the ball at 2.9 m/s and more, their foot at 1.9 m/s and more; the walk's
// pushes rarely reach 2.9 m/s, and then with a walking foot (the measures in docs/two-teams-and-replay.md).
inline constexpr double KICK_SPEED = 2.9;       // [m/s]
inline constexpr double KICK_FOOT_SPEED = 1.8;  // [m/s]
inline constexpr double KICK_REACH = 0.8;       // [m]
inline constexpr double KICK_REST = 0.1;        // [m/s]
// a robot with its torso this near the ball touches it: the last one before a goal is its scorer
inline constexpr double TOUCH_REACH = 0.4;  // [m]
// a move between two frames faster than this is a placement (a beam, the referee's ball), not travel
inline constexpr double ROBOT_PLACEMENT_SPEED = 3.0;  // [m/s] well above any walk
inline constexpr double BALL_PLACEMENT_SPEED = 40.0;  // [m/s] above any kick

// rules_left and rules_right: the decision rules each team played, shown when not empty
GameSummary summarize(const Record& record, const std::string& rules_left = "", const std::string& rules_right = "");

// a few lines: score and teams, the goals, the ball, a table of the teams
std::string summary_text(const GameSummary& summary);

// a line for each rise of the ball that the kick rule looked at: time, ball speed, robot, foot speed, kick or not
std::string rises_text(const GameSummary& summary);

}  // namespace sim

// What a person wants to know of a recorded game in ten seconds: score, goals, and what each team did.
#pragma once

#include <string>
#include <vector>

#include "sim/replay/replay_record.hpp"

namespace sim {

struct GoalEvent {
  double time = 0.0;  // [s] game time of the first frame with the new score
  std::string team;   // the team that scored
  bool left = true;   // scored by the left team
  int count = 1;      // goals the score rose by in that frame; one entry for them all, however many
};

struct TeamSummary {
  std::string name;
  int robots = 0;               // robots of the team seen in the record
  double metres_walked = 0.0;   // [m] torso travel over the ground while upright, beams left out
  int falls = 0;                // upright -> fallen
  int get_ups = 0;              // fallen -> upright
  double seconds_fallen = 0.0;  // [s] summed over the team's robots
  int kicks = 0;                // the ball sent off faster than KICK_SPEED by a robot of the team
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
  double ball_metres = 0.0;        // [m] ball travel over the ground, placements by the referee left out
  std::vector<TeamSummary> teams;  // the left team first; only teams that were recorded
};

// a ball that goes faster than this from slower, with a robot's torso within KICK_REACH of it, was kicked by the
// nearest such robot; the kick ends when the ball goes slower than KICK_REST or is kicked again
inline constexpr double KICK_SPEED = 1.5;  // [m/s] above what a walk pushing the ball gives it
inline constexpr double KICK_REACH = 0.8;  // [m]
inline constexpr double KICK_REST = 0.1;   // [m/s]
// a move between two frames faster than this is a placement (a beam, the referee's ball), not travel
inline constexpr double ROBOT_PLACEMENT_SPEED = 3.0;  // [m/s] well above any walk
inline constexpr double BALL_PLACEMENT_SPEED = 40.0;  // [m/s] above any kick

// rules_left and rules_right: the decision rules each team played, shown when not empty
GameSummary summarize(const Record& record, const std::string& rules_left = "", const std::string& rules_right = "");

// a few lines: score and teams, the goals, the ball, a table of the teams
std::string summary_text(const GameSummary& summary);

}  // namespace sim

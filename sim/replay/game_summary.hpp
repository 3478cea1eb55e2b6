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

// a move between two frames faster than this is a placement (a beam, the referee's ball), not travel
inline constexpr double ROBOT_PLACEMENT_SPEED = 3.0;  // [m/s] well above any walk
inline constexpr double BALL_PLACEMENT_SPEED = 40.0;  // [m/s] above any kick

GameSummary summarize(const Record& record);

// a few lines: score and teams, the goals, the ball, a table of the teams
std::string summary_text(const GameSummary& summary);

}  // namespace sim

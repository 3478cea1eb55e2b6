// Per-cycle decision rules of the player and the motion targets they walk to.
#pragma once

#include <optional>

#include <Eigen/Core>

#include "action/act.hpp"
#include "behavior/ball_tracking.hpp"
#include "behavior/walk.hpp"
#include "modeling/modeling.hpp"
#include "perception/perception.hpp"
#include "represetations/spatial.hpp"
#include "skills/skills_manager.hpp"
#include "utils/data_files.hpp"

// a team-frame planar vector in the heading frame of the orientation: rotation by -yaw
Eigen::Vector2d world_to_torso_2d(const Eigen::Vector2d& v_world_xy, const Eigen::Vector4d& torso_quat_wxyz);
// theta_target - theta wrapped into [-pi, pi) [rad]
double ang_err(double theta_target, double theta);

// the role a decision took in one cycle (KICKING, SUPPORT and BLOCK only in the attacking rules)
enum class Branch {
  SET_PLAY,
  GETTING_UP,
  GOALKEEPER,
  NEAREST,
  SECOND_NEAREST,
  EVERYONE_ELSE,
  FIXED_COMMAND,
  KICKING,
  SUPPORT,
  BLOCK
};

// the decision rules a player plays by (run_player --tactics): today's, or the attacking rules that kick
enum class Tactics { DEFAULT, ATTACK };

class DecisionMaker {
 public:
  // the push target point [m] team frame
  static constexpr double PUSH_TARGET_X = 7.0;
  static constexpr double PUSH_TARGET_Y = 0.0;
  // the keeper point [m] team frame
  static constexpr double KEEPER_X = -27.5;
  static constexpr double KEEPER_Y = 0.0;

  // the opponent goal's centre [m] team frame, where the attacking rules aim
  static constexpr double GOAL_X = 27.5;
  // the own goal's centre is at (-GOAL_X, 0)

  // builds the walking policy, the head tracker and the skills (reads the data files); the attacking rules need
  // the kick's file (a DataFileError before anything else is read otherwise)
  DecisionMaker(Perception& perception, Modeling& modeling, Act& action, int number,
                const DataFiles& files = DataFiles::shipped(), Tactics tactics = Tactics::DEFAULT);

  // rank the side by distance to the ball, pick the branch, append this cycle's commands
  void decide();

  // motion command (forward m/s, sideways m/s, turn rad/s) to reach pos [m] facing ori_deg [deg] there
  // (walk_to_point from the perceived pose)
  Eigen::Vector3d move_to(const Eigen::Vector2d& pos, double ori_deg);
  // motion command that carries the ball towards the push target point; reads and may change `pushing`
  Eigen::Vector3d push();

  Perception& perception;
  Modeling& modeling;
  Act& action;
  Walk walk;
  BallTracking ball_tracking;
  int number;
  Eigen::Vector2d beam_pose;  // [m] team frame
  bool pushing;
  bool geting_up1;
  SkillsManager skill_manager;
  // evaluation of the walking network: when set, every cycle of play that is not a get-up walks with this
  // motion command instead of a role's (run_player --walk-command)
  std::optional<Eigen::Vector3d> fixed_command;

  Tactics tactics;
  // the attacking rules: a kick is being played (then, until recovering_until, the robot stands)
  bool kicking = false;
  // the attacking rules: this player took a set play's kick and stays off the ball until this clock time [s],
  // as the referee forbids the taker a second touch before another robot's
  double barred_until = 0.0;
  // the attacking rules: the nearest player during the team's own set play (0 outside it), and the one that took
  // the latest, barred from the ball until taker_barred_until [s]
  int set_play_taker = 0;
  int barred_taker = 0;
  double taker_barred_until = 0.0;
  // the attacking rules: where the carrier's ball has stayed since stall_since [s], and the sidestep it walks the
  // ball off to a side with, until sidestep_until [s]
  Eigen::Vector2d stall_ball = Eigen::Vector2d::Zero();
  double stall_since = 0.0;
  double sidestep_until = 0.0;
  bool sidestep_left = false;
  // the attacking rules: the carrier shoots when the ball is at most this far from the opponent goal's centre [m]
  // (and at most SHOOT_MAX_Y to a side, unless the range reaches the whole field), and dribbles farther out;
  // SHOOT_RANGE unless told (run_player --shoot-range): from anywhere, since with a kick at hand the dribble lost
  // most duels (twelve games of 300 s against today's rules: 1.25 goals a game shooting from anywhere, 0.42 with a
  // range of 7 m)
  static constexpr double SHOOT_RANGE = 100.0;
  double shoot_range = SHOOT_RANGE;
  // the attacking rules: the ball has been in view (before, the rules look for it as for a lost ball)
  bool ball_seen = false;
  // the attacking rules: a field player that has lost the ball is turning on the spot to find it, to the left or
  // to the right (the side it was last thought to be on when the search began, kept until the ball is seen)
  bool searching = false;
  bool search_left = false;
  int kicks = 0;                  // kicks started
  bool carrying = false;          // the attacking rules: the carrier is walking the ball on (dribble)
  double recovering_until = 0.0;  // [s] clock until which the robot stands after its kick
  bool kick_left_foot = false;    // the foot the approach brings to the ball
  bool in_kick_pose = false;      // the approach found the robot in the kick pose in this cycle
  bool kick_pose_before = false;  // ... and in the cycle before (a cycle of any other role ends the pose)
  // the approach's motion command (forward, sideways) [m/s] in this cycle and in the one before (zero in a cycle of
  // another role): the walk's standing step carries a robot walking into the pose on
  Eigen::Vector2d approach_walking = Eigen::Vector2d::Zero();
  Eigen::Vector2d approach_walked = Eigen::Vector2d::Zero();
  // cycles in a row that the robot stood in the kick pose with the walk's standing step: a kick starts from a
  // robot the walk has held still for a while (walking into the pose, dribbling or supporting before do not count)
  int standing_cycles = 0;

  // results of the latest decide, for tools that show what the player is doing
  int closest = 0;
  int second_closest = 0;
  Eigen::Vector2d secondary_pos = Eigen::Vector2d::Zero();  // [m] team frame
  Branch last_branch = Branch::SET_PLAY;
  Eigen::Vector3d last_command = Eigen::Vector3d::Zero();  // motion command of the latest walking step

 private:
  // one walking step with the motion command m
  void _walk(const Eigen::Vector3d& m);
  // rank the rows of players_pos by planar distance to b (own row written first)
  void _rank(const Eigen::Vector2d& b);
  // the role branches of the attacking rules, after the set play and the get-up
  void _decide_attack(const Eigen::Vector2d& b);
  // walk towards the kick pose for the aim [rad] and start the kick once in it; true when the kick started
  bool _approach_and_kick(const Eigen::Vector2d& b, double aim);
  // walk to target [m] facing the ball b
  void _walk_facing_ball(const Eigen::Vector2d& target, const Eigen::Vector2d& b);
  // the attacking rules' ball [m] team frame: the latest sighting as it is (the world model's estimate comes a
  // quarter of the way to each, from the field's centre at first), the world model's before the first
  Eigen::Vector2d _attack_ball() const;
  // the attacking rules' head: tracking the ball in view, else looking where the ball b should be, ahead of the
  // search's turn, or sweeping from side to side before the first sighting
  void _look(const Eigen::Vector2d& b);
};

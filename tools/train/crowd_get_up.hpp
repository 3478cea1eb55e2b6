// A robot of a training crowd that is not trained and gets up as the player does: laid down, it runs the skills
// manager's "GetUp" (the player's own keyframe routines, read from the player's keyframe files) on its sensors each
// control period, the commands of each period acting from the next, as the server's default loop applies a reply
// one cycle late; once the routine has finished it holds the routine's last pose, and should it fall again (torso
// below the fallen height) it gets up again.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include <Eigen/Core>

#include "sim/worlds/physics/physics_world.hpp"
#include "utils/data_files.hpp"

struct SkillRig;
class SkillsManager;

class CrowdGetUp {
 public:
  // reads the keyframe files of files (its network and kick are not used); BadInput, FileNotFound as the player
  // reports a bad or missing keyframe file
  explicit CrowdGetUp(const DataFiles& files);
  ~CrowdGetUp();
  CrowdGetUp(const CrowdGetUp&) = delete;
  CrowdGetUp& operator=(const CrowdGetUp&) = delete;

  // the world's robot has just been laid down: the routine starts afresh at the next step, what was sent before
  // no longer acts
  void laid_down(const sim::PhysicsWorld& world, int robot);
  // one control period of the world's robot, before the world steps: its sensors taken in, the routine's step,
  // and the commands of the period before applied
  void step(sim::PhysicsWorld& world, int robot);

  // whether the routine is under way (false once it has finished, until the robot falls again)
  bool getting_up() const { return _getting_up; }
  // the routines that have finished since construction
  int finished() const { return _finished; }

 private:
  std::unique_ptr<SkillRig> _rig;
  std::unique_ptr<SkillsManager> _skills;
  Eigen::Vector3d _previous_pos = Eigen::Vector3d::Zero();
  std::deque<std::string> _replies;  // sent and not acting yet, oldest first
  bool _getting_up = true;
  bool _fresh = true;  // laid down since the last step: the next step starts the routine afresh
  int _finished = 0;
};

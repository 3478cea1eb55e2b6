// Kicks the ball lying in front of one foot straight ahead, with the foot nearer to it, and ends standing.
#pragma once

#include <filesystem>

#include <Eigen/Core>

#include "skills/keyframe/keyframe.hpp"
#include "skills/skill.hpp"

class Kick : public Skill {
 public:
  // reads the right foot's routine; the left foot's is the file left_file_of(right_file) when there is one (the
  // walk leaves the robot standing with its feet not side by side, the same way after most walks, so each foot's
  // kick starts from a stance of its own), else the right foot's mirror image
  Kick(Perception& perception, Modeling& modeling, Act& action, const std::filesystem::path& right_file);

  // the left foot's routine beside the right foot's: NAME_left.EXT for NAME.EXT
  static std::filesystem::path left_file_of(const std::filesystem::path& right_file);

  // one step: on a reset step chooses the foot on the ball's side (left_foot_for, from the world model's ball
  // estimate), then plays that foot's routine; true, appending nothing, on the step after the routine has
  // finished, the robot standing in the walking pose
  bool execute(bool reset, SkillsManager& skills_manager) override;
  // the same step (the manager is not used)
  bool execute(bool reset);
  // whether the robot stands (the world model's fallen flag is clear)
  bool is_ready(SkillsManager& skills_manager) override;

  // the left foot kicks a ball whose offset from the torso, in the heading frame [m], lies to the left (y > 0)
  static bool left_foot_for(const Eigen::Vector2d& ball_in_heading_frame);

  // where each foot's routine sends the ball: the angle from the robot's heading to the ball's way [rad], positive
  // to the left; the median signed direction of kick_try's tries from walking arrivals (seeds 1 to 4, 50 tries per
  // foot, the hold in the pose that the attacking rules keep), so that the approach turns the robot by the kicking
  // foot's angle to the right of the aim
  static constexpr double RIGHT_DIRECTION = -0.005;
  static constexpr double LEFT_DIRECTION = 0.043;
  static constexpr double direction(bool left_foot) { return left_foot ? LEFT_DIRECTION : RIGHT_DIRECTION; }

  KeyframeSkill right_kick;  // the routine of the file: the right foot kicks
  KeyframeSkill left_kick;   // the left foot's file, or the right one's mirror image: the left foot kicks

  // set on every reset step:
  KeyframeSkill* chosen_kick = nullptr;  // the routine of this kick
  bool should_reset_kick = true;         // the next step of the chosen routine is its first
  bool has_kicked = false;               // the chosen routine has reported finished

 private:
  // the left foot's routine is the file left_file_of(right_file) (own_left) or the right one's mirror image
  Kick(Perception& perception, Modeling& modeling, Act& action, const std::filesystem::path& right_file, bool own_left);
};

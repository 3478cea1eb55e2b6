// Gets a fallen robot up: holds the neutral pose until the body rests, then plays the front or the back routine.
// A robot lying on a side gets no routine while it lies so, unless from_side is set: then one that has lain on a
// side for SIDE_WAIT_STEPS steps in a row, at rest or not, gets the routine of the way its trunk leans (back or
// front).
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>

#include "skills/keyframe/keyframe.hpp"
#include "skills/skill.hpp"

class GetUp : public Skill {
 public:
  // length of the rest window [steps]
  static constexpr std::size_t STABILITY_THRESHOLD_CYCLES = 3;
  // every value of the rest window must be below it [deg/s]
  static constexpr double REST_GYRO_LIMIT = 2.5;
  // |acc y| must be below it [m/s^2]
  static constexpr double SIDE_ACC_LIMIT = 2.0;
  // |acc z| must be below it [m/s^2]
  static constexpr double UP_ACC_LIMIT = 3.0;
  // acc x below -LYING_ACC chooses the front routine, above +LYING_ACC the back routine [m/s^2]
  static constexpr double LYING_ACC = 8.0;
  // with from_side: steps in a row on a side (|acc y| at least SIDE_ACC_LIMIT) before a routine is chosen from the
  // way the trunk leans (1 s at 0.02 s a step)
  static constexpr int SIDE_WAIT_STEPS = 50;

  // reads the front routine's file, then the back routine's
  GetUp(Perception& perception, Modeling& modeling, Act& action, const std::filesystem::path& front_file,
        const std::filesystem::path& back_file);

  // one step, run through `skills_manager` (which runs "Neutral" as a sub-skill); true on the step after the
  // chosen routine has finished
  bool execute(bool reset, SkillsManager& skills_manager) override;
  // whether the world model's fallen flag is set
  bool is_ready(SkillsManager& skills_manager) override;

  KeyframeSkill get_up_front;  // routine for a robot lying on its front
  KeyframeSkill get_up_back;   // routine for a robot lying on its back
  // a robot held on a side (by other robots) gets a routine after SIDE_WAIT_STEPS, at rest or not: the back one when
  // acc x is 0 or more, else the front one; false: no routine while it lies on a side
  bool from_side = false;

  // set on every reset step:
  std::deque<double> gyro_queue;           // [deg/s] rest window: largest |gyro component| of the latest steps
  KeyframeSkill* chosen_get_up = nullptr;  // routine chosen for this get-up, or none
  bool should_reset_get_up = true;         // the next step of the chosen routine is its first
  bool has_get_up = false;                 // the chosen routine has reported finished
  int side_steps = 0;                      // steps in a row, of those feeding the window, on a side
};

// Plays a keyframe file: each keyframe's joint targets are sent on every step until its delta has run out.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "action/number_text.hpp"
#include "skills/keyframe/keyframe_file.hpp"
#include "skills/skill.hpp"

// one joint command of a keyframe, as set_motor_target_position takes it
struct KeyframeCommand {
  std::string_view motor;  // server motor name
  Number position;         // [deg] as written, its sign set by the symmetry rule
  Number kp;               // position gain as the file gives it (sent times 1.2)
  Number kd;               // damping gain as the file gives it (sent times 1.1)
};

// one keyframe, read when the file is loaded
struct Keyframe {
  std::vector<KeyframeCommand> commands;  // appended on every step while the keyframe is current, in file order
  double delta = 0.0;                     // [s] how long the keyframe is held
  // why the keyframe cannot be played (empty when it can): raised as a KeyframeError on the step that plays it,
  // after the commands read before the fault have been appended
  std::string failure;
};

class KeyframeSkill : public Skill {
 public:
  // a keyframe's time has run out when the time elapsed on the snapshot clock is at least its delta less this [s]:
  // the clock's readings are decimals (hundredths on the wire), whose differences come out a little above or below
  // the decimal they stand for, and without it a keyframe would be held one step longer or not by chance
  static constexpr double CLOCK_TOLERANCE = 1e-6;

  // reads the whole file into keyframes; fails with a DataFileError when it is missing, not YAML, over the
  // reading limits, or lacks or mistypes one of "symmetry" (boolean), "kp", "kd" (finite numbers) and "keyframes"
  // (list); a keyframe's own faults are kept and raised when it is played
  KeyframeSkill(Perception& perception, Modeling& modeling, Act& action, const std::filesystem::path& file);

  // one step (the manager is not used); a bad keyframe fails with a KeyframeError on the step that plays it
  bool execute(bool reset, SkillsManager& skills_manager) override;
  // one step: appends the current keyframe's targets; true on the step on which the last keyframe's time ran out
  bool execute(bool reset);
  // always true
  bool is_ready(SkillsManager& skills_manager) override;
  // turns every keyframe into its mirror image about the robot's plane of symmetry: the two motors of each pair
  // of a symmetry group trade targets and gains, and a target about a joint's x or z axis (roll, yaw) changes
  // sign while one about its y axis (pitch) keeps it; a symmetric file's poses stay as they are
  void mirror();

  YamlValue skill_description;                // the whole file as read
  bool has_symmetry;                          // names are symmetry groups (true) or readable motor names
  std::vector<Keyframe> keyframes;            // played in list order
  Number kp;                                  // position gain unless a keyframe says otherwise
  Number kd;                                  // damping gain unless a keyframe says otherwise
  std::size_t keyframe_step = 0;              // index of the current keyframe
  std::optional<double> keyframe_start_time;  // [s] snapshot clock at which the current keyframe started

 private:
  // the file's path as given, for failure messages
  std::string _file;
};

// Plays a keyframe file: each keyframe's joint targets are sent on every step until its delta has run out.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "action/number_text.hpp"
#include "skills/keyframe/keyframe_file.hpp"
#include "skills/skill.hpp"

class KeyframeSkill : public Skill {
 public:
  // reads the whole file; fails with a DataFileError when it is missing, not YAML, or lacks or mistypes one of
  // "symmetry" (boolean), "kp", "kd" (numbers) and "keyframes" (list); keyframes are checked when played
  KeyframeSkill(Perception& perception, Modeling& modeling, Act& action, const std::filesystem::path& file);

  // one step (the manager is not used); a bad keyframe fails with a KeyframeError on the step that plays it
  bool execute(bool reset, SkillsManager& skills_manager) override;
  // one step: appends the current keyframe's targets; true on the step on which the last keyframe's time ran out
  bool execute(bool reset);
  // always true
  bool is_ready(SkillsManager& skills_manager) override;

  YamlValue skill_description;                // the whole file as read
  bool has_symmetry;                          // names are symmetry groups (true) or readable motor names
  YamlValue::List keyframes;                  // played in list order
  Number kp;                                  // position gain unless a keyframe says otherwise
  Number kd;                                  // damping gain unless a keyframe says otherwise
  std::size_t keyframe_step = 0;              // index of the current keyframe
  std::optional<double> keyframe_start_time;  // [s] snapshot time at which the current keyframe's clock started

 private:
  // the file's path as given, for failure messages
  std::string _file;
};

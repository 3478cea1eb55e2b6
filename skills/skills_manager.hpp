// Owns the registered skills, runs them by name and decides on every step whether a skill starts afresh.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "action/act.hpp"
#include "modeling/modeling.hpp"
#include "perception/perception.hpp"
#include "skills/skill.hpp"
#include "utils/data_files.hpp"

class SkillsManager {
 public:
  // stores the references and the data files, then builds the skills (reading the neutral pose's file, the
  // front routine's, the back routine's and the kick's, in this order)
  SkillsManager(Perception& perception, Modeling& modeling, Act& action, const DataFiles& files);

  // fills `skills`: "Neutral", then "GetUp", then "Kick" when the data files name a kick file
  void create_skills();
  // the registered skill of that name; SkillNotFound "No skill found with the name '<name>'" otherwise
  Skill& get_skill_object(std::string_view skill_name);
  // one step of a top-level skill: reset when it is not the current skill; true when it has finished
  bool execute(std::string_view skill_name, SkillsManager& skills_manager);
  // one step of a skill run inside another skill's step, with the caller's reset; the skill's own result
  bool execute_sub_skill(std::string_view skill_name, bool reset, SkillsManager& skills_manager);
  // the skill's own is_ready
  bool is_ready(std::string_view skill_name, SkillsManager& skills_manager);

  std::optional<std::string> current_skill_name;      // top-level skill started and not yet finished
  std::optional<std::string> previous_skill_name;     // the one current before it, or the one that finished last
  std::optional<std::string> current_sub_skill_name;  // name of the latest sub-skill step
  std::map<std::string, std::unique_ptr<Skill>, std::less<>> skills;  // registry by class name
  Perception& perception;
  Modeling& modeling;
  Act& action;
  DataFiles files;  // where the skills' keyframe files lie
};

#include "skills/skills_manager.hpp"

#include "skills/keyframe/get_up/get_up.hpp"
#include "skills/keyframe/poses/neutral/neutral.hpp"
#include "skills/kick/kick.hpp"
#include "utils/errors.hpp"

SkillsManager::SkillsManager(Perception& snapshot, Modeling& model, Act& act, const DataFiles& data_files)
    : perception(snapshot), modeling(model), action(act), files(data_files) {
  create_skills();
}

void SkillsManager::create_skills() {
  std::map<std::string, std::unique_ptr<Skill>, std::less<>> registry;
  registry.emplace("Neutral", std::make_unique<Neutral>(perception, modeling, action, files.neutral));
  registry.emplace("GetUp",
                   std::make_unique<GetUp>(perception, modeling, action, files.get_up_front, files.get_up_back));
  if (!files.kick.empty()) registry.emplace("Kick", std::make_unique<Kick>(perception, modeling, action, files.kick));
  skills = std::move(registry);
}

Skill& SkillsManager::get_skill_object(std::string_view skill_name) {
  const auto found = skills.find(skill_name);
  if (found == skills.end()) throw SkillNotFound("No skill found with the name '" + std::string(skill_name) + "'");
  return *found->second;
}

bool SkillsManager::execute(std::string_view skill_name, SkillsManager& skills_manager) {
  Skill& skill = get_skill_object(skill_name);
  // An empty optional differs from any name, so the step after a finish resets too.
  const bool reset = current_skill_name != skill_name;
  if (reset) {
    if (current_skill_name) previous_skill_name = current_skill_name;
    current_skill_name = std::string(skill_name);
  }
  if (!skill.execute(reset, skills_manager)) return false;
  previous_skill_name = std::move(current_skill_name);
  // A moved-from optional still holds a value, so it must be emptied explicitly.
  current_skill_name.reset();
  return true;
}

bool SkillsManager::execute_sub_skill(std::string_view skill_name, bool reset, SkillsManager& skills_manager) {
  Skill& skill = get_skill_object(skill_name);
  current_sub_skill_name = std::string(skill_name);
  return skill.execute(reset, skills_manager);
}

bool SkillsManager::is_ready(std::string_view skill_name, SkillsManager& skills_manager) {
  return get_skill_object(skill_name).is_ready(skills_manager);
}

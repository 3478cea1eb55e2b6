// A motion that lasts many cycles, advanced by one step per cycle through the skills manager.
#pragma once

#include "action/act.hpp"
#include "modeling/modeling.hpp"
#include "perception/perception.hpp"

class SkillsManager;

// Every skill takes the same skill-specific argument after reset: the skills manager through which it is run.
// A skill that runs sub-skills (GetUp) runs them through it; every other skill ignores it.
class Skill {
 public:
  Skill(Perception& perception, Modeling& modeling, Act& action);
  virtual ~Skill() = default;
  Skill(const Skill&) = delete;
  Skill& operator=(const Skill&) = delete;

  // one step; reset true starts the skill afresh; true when the skill has finished with this step
  virtual bool execute(bool reset, SkillsManager& skills_manager) = 0;
  // whether conditions allow the skill to start now
  virtual bool is_ready(SkillsManager& skills_manager) = 0;

  Perception& perception;  // latest snapshot; read only
  Modeling& modeling;      // world model; read only
  Act& action;             // command buffer that steps append to
};

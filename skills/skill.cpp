/*
 * Binds three references without owning them; their objects must outlive the skill.
 */
#include "skills/skill.hpp"

Skill::Skill(Perception& snapshot, Modeling& model, Act& act) : perception(snapshot), modeling(model), action(act) {}

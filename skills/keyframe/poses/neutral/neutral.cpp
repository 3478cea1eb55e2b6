/*
 * Forwards every argument to KeyframeSkill and adds no state or behaviour.
 */
#include "skills/keyframe/poses/neutral/neutral.hpp"

Neutral::Neutral(Perception& snapshot, Modeling& model, Act& act, const std::filesystem::path& file)
    : KeyframeSkill(snapshot, model, act, file) {}

// The neutral standing pose: the keyframe skill of "neutral.yaml".
#pragma once

#include <filesystem>

#include "skills/keyframe/keyframe.hpp"

class Neutral : public KeyframeSkill {
 public:
  // `file` is the neutral pose's "neutral.yaml"
  Neutral(Perception& perception, Modeling& modeling, Act& action, const std::filesystem::path& file);
};

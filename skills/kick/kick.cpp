#include "skills/kick/kick.hpp"

#include "represetations/spatial.hpp"

Kick::Kick(Perception& snapshot, Modeling& model, Act& act, const std::filesystem::path& right_file)
    : Skill(snapshot, model, act),
      right_kick(snapshot, model, act, right_file),
      left_kick(snapshot, model, act, right_file) {
  left_kick.mirror();
}

bool Kick::left_foot_for(const Eigen::Vector2d& ball_in_heading_frame) { return ball_in_heading_frame.y() > 0.0; }

bool Kick::execute(bool reset, SkillsManager&) { return execute(reset); }

bool Kick::execute(bool reset) {
  if (reset || !chosen_kick) {
    Eigen::Vector3d offset = modeling.ball_abs_pos - perception.torso_pos;
    offset.z() = 0.0;
    const Eigen::Vector3d ahead = Rz(-yaw_from_quat_wxyz(perception.quat_pos)) * offset;
    chosen_kick = left_foot_for(ahead.head<2>()) ? &left_kick : &right_kick;
    should_reset_kick = true;
    has_kicked = false;
  }
  if (has_kicked) {
    chosen_kick = nullptr;
    return true;
  }
  has_kicked = chosen_kick->execute(should_reset_kick);
  should_reset_kick = false;
  return false;
}

bool Kick::is_ready(SkillsManager&) { return !modeling.is_fallen; }

#include "skills/kick/kick.hpp"

#include <string>
#include <system_error>

#include "represetations/spatial.hpp"

namespace {
bool has_file(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::is_regular_file(file, error);
}
}  // namespace

std::filesystem::path Kick::left_file_of(const std::filesystem::path& right_file) {
  std::filesystem::path left = right_file;
  left.replace_filename(right_file.stem().string() + "_left" + right_file.extension().string());
  return left;
}

Kick::Kick(Perception& snapshot, Modeling& model, Act& act, const std::filesystem::path& right_file)
    : Kick(snapshot, model, act, right_file, has_file(left_file_of(right_file))) {}

Kick::Kick(Perception& snapshot, Modeling& model, Act& act, const std::filesystem::path& right_file, bool own_left)
    : Skill(snapshot, model, act),
      right_kick(snapshot, model, act, right_file),
      left_kick(snapshot, model, act, own_left ? left_file_of(right_file) : right_file) {
  if (!own_left) left_kick.mirror();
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

#include "skills/keyframe/get_up/get_up.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "skills/skills_manager.hpp"

namespace {
// largest absolute component; NaN when any component is NaN, so that it never counts as rest
double largest_abs(const Eigen::Vector3d& v) {
  // Checked first because maxCoeff promises no particular result when a component is NaN.
  if (v.hasNaN()) return std::numeric_limits<double>::quiet_NaN();
  return v.cwiseAbs().maxCoeff();
}
}  // namespace

GetUp::GetUp(Perception& snapshot, Modeling& model, Act& act, const std::filesystem::path& front_file,
             const std::filesystem::path& back_file)
    : Skill(snapshot, model, act),
      get_up_front(snapshot, model, act, front_file),
      get_up_back(snapshot, model, act, back_file) {}

bool GetUp::execute(bool reset, SkillsManager& skills_manager) {
  if (reset) {
    gyro_queue.clear();
    chosen_get_up = nullptr;
    should_reset_get_up = true;
    has_get_up = false;
    side_steps = 0;
  }
  if (has_get_up) return true;

  if (!chosen_get_up && skills_manager.execute_sub_skill("Neutral", true, skills_manager)) {
    if (gyro_queue.size() == STABILITY_THRESHOLD_CYCLES) gyro_queue.pop_front();
    gyro_queue.push_back(largest_abs(perception.gyro_pos));
    const bool at_rest =
        gyro_queue.size() == STABILITY_THRESHOLD_CYCLES &&
        std::all_of(gyro_queue.begin(), gyro_queue.end(), [](double rate) { return rate < REST_GYRO_LIMIT; });
    const Eigen::Vector3d& acc = perception.acc;
    const bool on_side = std::abs(acc.y()) >= SIDE_ACC_LIMIT && std::isfinite(acc.y());
    side_steps = on_side ? side_steps + 1 : 0;
    if (at_rest && std::abs(acc.y()) < SIDE_ACC_LIMIT && std::abs(acc.z()) < UP_ACC_LIMIT) {
      if (acc.x() < -LYING_ACC)
        chosen_get_up = &get_up_front;
      else if (acc.x() > LYING_ACC)
        chosen_get_up = &get_up_back;
    } else if (from_side && side_steps >= SIDE_WAIT_STEPS && std::abs(acc.z()) < UP_ACC_LIMIT &&
               std::isfinite(acc.x())) {
      // held on a side by other robots, a robot is rarely at rest: they move it
      chosen_get_up = acc.x() < 0 ? &get_up_front : &get_up_back;
    }
  }

  if (chosen_get_up) {
    const bool finished = chosen_get_up->execute(should_reset_get_up);
    should_reset_get_up = false;
    has_get_up = finished;
  }
  return false;
}

bool GetUp::is_ready(SkillsManager&) { return modeling.is_fallen; }

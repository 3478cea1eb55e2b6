#include "modeling/modeling.hpp"

#include <string>

#include "modeling/projection.hpp"
#include "represetations/t1_body.hpp"
#include "utils/errors.hpp"
#include "utils/units.hpp"

Modeling::Modeling(Perception& snapshot)
    : perception(snapshot), torso_pos_ant(snapshot.torso_pos), ball_last_seen(snapshot.clock - snapshot.time) {
  for (auto& row : players_pos) row.setZero();
}

void Modeling::update() {
  const Perception& p = perception;
  torso_xmat = quat_to_R(p.quat_pos);
  torso_linvel = (p.torso_pos - torso_pos_ant) / t1::CONTROL_PERIOD;
  if (p.ball_pos) {
    ball_sighting = _project(*p.ball_pos);
    ball_abs_pos = SMOOTHING_KEEP * ball_abs_pos + SMOOTHING_NEW * *ball_sighting;
  }
  torso_pos_ant = p.torso_pos;
  is_ball_visible = p.ball_pos.has_value();
  if (is_ball_visible) ball_last_seen = p.clock;
  for (const Value& entry : p.players_dict) _update_teammate(entry);
  is_fallen = p.torso_pos.z() < t1::FALLEN_HEIGHT;
}

Eigen::Vector3d Modeling::_project(const Eigen::Vector3d& reading) const {
  const std::vector<double>& angles = perception.joints_pos.positions;
  if (angles.size() < 2)
    throw MissingPerceptor("missing perceptor HJ for the head: the message holds " + std::to_string(angles.size()) +
                           " joint angles, the head yaw and pitch are joints 0 and 1");
  const double head_yaw = deg_to_rad(angles[0]);
  const double head_pitch = deg_to_rad(angles[1]);
  return object_world_from_polar_offline(perception.torso_pos, perception.quat_pos, head_yaw, head_pitch, reading[0],
                                         deg_to_rad(reading[1]), deg_to_rad(reading[2]));
}

void Modeling::_update_teammate(const Value& entry) {
  if (entry.is_empty()) return;
  if (!entry.is_map())
    throw BadPerceptor("perceptor See -> P holds " + describe_value(entry) + ", should be a map with team and id");
  const std::optional<Value> team = entry.find("team");
  if (!team) throw MissingPerceptor("missing perceptor See -> P -> team");
  // Players of other teams leave here, before a missing or odd id of theirs could raise a failure.
  if (team->text() != perception.team_name) return;
  const std::optional<Value> id_value = entry.find("id");
  if (!id_value) throw MissingPerceptor("missing perceptor See -> P -> id");
  const std::optional<std::int64_t> id = id_value->integer();
  if (!id)
    throw BadPerceptor("perceptor See -> P -> id holds " + describe_value(*id_value) +
                       ", should be a whole player number");
  // a player number without a row in the table (outside 1 to 7) is not placed anywhere
  if (*id < 1 || *id > static_cast<std::int64_t>(players_pos.size())) return;
  const std::optional<Value> head = entry.find("head");
  if (!head || head->is_empty()) return;
  if (!head->is_map())
    throw BadPerceptor("perceptor See -> P -> head holds " + describe_value(*head) + ", should be a map with pol");
  const std::optional<Value> pol = head->find("pol");
  if (!pol) return;
  Eigen::Vector3d reading;
  // Throws on a malformed reading before the row is touched, so the old estimate stays.
  read_numbers(*pol, "See -> P -> head -> pol", std::span<double>(reading.data(), 3));
  Eigen::Vector3d& row = players_pos[static_cast<std::size_t>(*id - 1)];
  row = SMOOTHING_KEEP * row + SMOOTHING_NEW * _project(reading);
}

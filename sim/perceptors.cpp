#include "sim/perceptors.hpp"

#include <charconv>
#include <cstdio>

#include "represetations/t1_joints.hpp"
#include "utils/units.hpp"

namespace sim {

void append_double(std::string& out, double value) {
  // std::to_chars gives the shortest text that reads back as the same double, at most 24
  // characters, so the buffer suffices.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

namespace {

void append_values(std::string& out, const char* key, std::initializer_list<double> values) {
  out += '(';
  out += key;
  for (const double v : values) {
    out += ' ';
    append_double(out, v);
  }
  out += ')';
}

void append_polar(std::string& out, const Polar& p) {
  append_values(out, "pol", {p.r, rad_to_deg(p.az), rad_to_deg(p.el)});
}

}  // namespace

std::vector<Sighting> camera_sightings(const CameraPose& camera, const FieldOfView& view,
                                       const Eigen::Vector3d& ball, const std::vector<OtherRobot>& others) {
  std::vector<Sighting> seen;
  const Polar ball_reading = polar_from_point(camera, ball);
  if (view.contains(ball_reading)) seen.push_back({true, {}, 0, ball_reading});
  for (const OtherRobot& other : others) {
    const Polar reading = polar_from_point(camera, other.head);
    if (view.contains(reading)) seen.push_back({false, other.team, other.number, reading});
  }
  return seen;
}

std::string perceptor_message(const GameState& game, const RobotSensors& s, const std::vector<Sighting>& sightings) {
  std::string m;
  m.reserve(2048);
  char time_text[32];
  std::snprintf(time_text, sizeof time_text, "%.2f", game.time);
  m += "(GS (t ";
  m += time_text;
  m += ") (pm ";
  m += game.playmode;
  m += ") (tl ";
  m += game.team_left;
  m += "))";
  m += "(GYR (n torso) ";
  append_values(m, "rt", {rad_to_deg(s.gyro.x()), rad_to_deg(s.gyro.y()), rad_to_deg(s.gyro.z())});
  m += ")(ACC (n torso) ";
  append_values(m, "a", {s.acc.x(), s.acc.y(), s.acc.z()});
  m += ")(pos (n torso) ";
  append_values(m, "p", {s.torso_pos.x(), s.torso_pos.y(), s.torso_pos.z()});
  m += ")(quat (n torso) ";
  append_values(m, "q", {s.torso_quat[0], s.torso_quat[1], s.torso_quat[2], s.torso_quat[3]});
  m += ')';
  for (std::size_t j = 0; j < t1::MOTOR_NAMES.size(); ++j) {
    m += "(HJ (n ";
    m += t1::MOTOR_NAMES[j];
    m += ") ";
    append_values(m, "ax", {rad_to_deg(s.joint_angle[j])});
    m += ' ';
    append_values(m, "vx", {rad_to_deg(s.joint_speed[j])});
    m += ')';
  }
  if (!sightings.empty()) {
    m += "(See";
    for (const Sighting& seen : sightings) {
      m += ' ';
      if (seen.is_ball) {
        m += "(B ";
        append_polar(m, seen.reading);
        m += ')';
        continue;
      }
      m += "(P (team ";
      m += seen.team;
      m += ") (id ";
      m += std::to_string(seen.number);
      m += ") (head ";
      append_polar(m, seen.reading);
      m += "))";
    }
    m += ')';
  }
  return m;
}

}  // namespace sim

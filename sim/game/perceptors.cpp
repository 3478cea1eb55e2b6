#include "sim/game/perceptors.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "represetations/t1_joints.hpp"
#include "utils/units.hpp"

namespace sim {

void append_double(std::string& out, double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void append_truncated_shortest(std::string& out, double value, int decimals) {
  // the shortest fixed text of any double fits: at most 309 digits before the point, 327 after it
  char text[400];
  const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
  const std::string_view shortest(text, static_cast<std::size_t>(end - text));
  // "inf", "-inf", "nan" as they are: no world hands them out, and no reader would take them as numbers
  if (!std::isfinite(value)) {
    out += shortest;
    return;
  }
  const std::size_t point = shortest.find('.');
  const std::string_view whole = shortest.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : shortest.substr(point + 1);
  const std::size_t start = out.size();
  out += whole;
  if (decimals > 0) {
    out += '.';
    const std::size_t kept = std::min(fraction.size(), static_cast<std::size_t>(decimals));
    out += fraction.substr(0, kept);
    out.append(static_cast<std::size_t>(decimals) - kept, '0');
  }
  // "-0.00" -> "0.00"
  if (out[start] == '-' && out.find_first_not_of("0.", start + 1) == std::string::npos) out.erase(start, 1);
}

namespace {

constexpr std::array<double, 7> POWERS_OF_TEN{1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
// below this, value * 10^decimals and its whole part are exact enough to tell the digits [-]
constexpr double FAST_LIMIT = 1e15;
// the shortest text of a value and the value itself differ by at most half a unit in the last place, the product
// with a power of ten by one rounding more: within this share of the product, the two might cut differently
constexpr double CUT_MARGIN = 1e-15;

}  // namespace

void append_truncated(std::string& out, double value, int decimals) {
  if (value == 0.0 && decimals >= 0 && decimals < static_cast<int>(POWERS_OF_TEN.size())) {
    out += '0';
    if (decimals > 0) {
      out += '.';
      out.append(static_cast<std::size_t>(decimals), '0');
    }
    return;
  }
  // value * 10^decimals well away from a whole number: its whole part is the cut digits, whichever text
  if (decimals >= 0 && decimals < static_cast<int>(POWERS_OF_TEN.size())) {
    const double scaled = value * POWERS_OF_TEN[static_cast<std::size_t>(decimals)];
    const double magnitude = std::abs(scaled);
    if (magnitude < FAST_LIMIT) {
      const double whole = std::trunc(magnitude);
      const double fraction = magnitude - whole;
      const double margin = magnitude * CUT_MARGIN;
      if (fraction > margin && 1.0 - fraction > margin) {
        const auto digits = static_cast<std::uint64_t>(whole);
        // a value cut to zero has no sign
        if (value < 0.0 && digits != 0) out += '-';
        char text[24];
        const char* end = std::to_chars(text, text + sizeof text, digits).ptr;
        const auto length = static_cast<std::size_t>(end - text);
        const auto places = static_cast<std::size_t>(decimals);
        // at least one digit before the point (to_chars writes one digit at least, so places > 0 here)
        if (length <= places) {
          out += "0.";
          out.append(places - length, '0');
          out.append(text, length);
          return;
        }
        out.append(text, length - places);
        if (places > 0) {
          out += '.';
          out.append(text + (length - places), places);
        }
        return;
      }
    }
  }
  append_truncated_shortest(out, value, decimals);
}

namespace {

// "(key v1 v2 ...)" with each value cut to `decimals`
void append_values(std::string& out, std::string_view key, int decimals, std::initializer_list<double> values) {
  out += '(';
  out += key;
  for (const double v : values) {
    out += ' ';
    append_truncated(out, v, decimals);
  }
  out += ')';
}

// "(NAME (pol r az el))"
void append_seen(std::string& out, const SeenPoint& seen) {
  out += '(';
  out += seen.name;
  out += ' ';
  append_values(out, "pol", 2, {seen.reading.r, rad_to_deg(seen.reading.az), rad_to_deg(seen.reading.el)});
  out += ')';
}

void append_name(std::string& out, std::string_view key, std::string_view name) {
  out += '(';
  out += key;
  out += ' ';
  out += name;
  out += ')';
}

}  // namespace

Sightings camera_sightings(const CameraPose& camera, const FieldOfView& view, const Eigen::Vector3d& ball,
                           const std::vector<RobotInView>& robots) {
  Sightings seen;
  for (const FieldMarker& marker : FIELD_MARKERS) {
    const Polar reading = polar_from_point(camera, {marker.x, marker.y, marker.z});
    if (view.contains(reading)) seen.markers.push_back({marker.name, reading});
  }
  if (const Polar reading = polar_from_point(camera, ball); view.contains(reading)) seen.ball = reading;
  for (const RobotInView& robot : robots) {
    SeenRobot parts{robot.team, robot.number, {}};
    const std::pair<std::string_view, const Eigen::Vector3d*> points[] = {
        {"head", &robot.markers.head}, {"lfoot", &robot.markers.left_foot}, {"rfoot", &robot.markers.right_foot}};
    for (const auto& [name, point] : points)
      if (const Polar reading = polar_from_point(camera, *point); view.contains(reading))
        parts.parts.push_back({name, reading});
    if (!parts.parts.empty()) seen.robots.push_back(std::move(parts));
  }
  return seen;
}

std::string perceptor_message(const GameState& game, const RobotSensors& s, const Sightings* vision) {
  std::string m;
  m.reserve(vision != nullptr ? 4096 : 2048);
  m += "(time ";
  append_values(m, "now", 2, {game.time});
  m += ")(GS ";
  append_values(m, "t", 2, {game.play_time});
  append_name(m, "pm", game.playmode);
  if (!game.team_left.empty()) append_name(m, "tl", game.team_left);
  if (!game.team_right.empty()) append_name(m, "tr", game.team_right);
  append_name(m, "sl", std::to_string(game.score_left));
  append_name(m, "sr", std::to_string(game.score_right));
  m += ")(quat (n torso_quat)";
  append_values(m, "q", 3, {s.torso_quat[0], s.torso_quat[1], s.torso_quat[2], s.torso_quat[3]});
  m += ")(pos (n torso_pos)";
  append_values(m, "p", 3, {s.torso_pos.x(), s.torso_pos.y(), s.torso_pos.z()});
  m += ")(GYR (n torso_gyro)";
  append_values(m, "rt", 2, {rad_to_deg(s.gyro.x()), rad_to_deg(s.gyro.y()), rad_to_deg(s.gyro.z())});
  m += ")(ACC (n torso_acc)";
  append_values(m, "a", 2, {s.acc.x(), s.acc.y(), s.acc.z()});
  m += ')';
  for (std::size_t j = 0; j < t1::JOINTS.size(); ++j) {
    m += "(HJ ";
    append_name(m, "n", t1::JOINTS[j].perceptor);
    append_values(m, "ax", 2, {rad_to_deg(s.joint_angle[j])});
    append_values(m, "vx", 2, {rad_to_deg(s.joint_speed[j])});
    m += ')';
  }
  if (vision == nullptr) return m;
  m += "(See";
  for (const SeenPoint& marker : vision->markers) {
    m += ' ';
    append_seen(m, marker);
  }
  if (vision->ball) {
    m += ' ';
    append_seen(m, {"B", *vision->ball});
  }
  for (const SeenRobot& robot : vision->robots) {
    m += " (P ";
    append_name(m, "team", robot.team);
    append_name(m, "id", std::to_string(robot.number));
    for (const SeenPoint& part : robot.parts) append_seen(m, part);
    m += ')';
  }
  m += ')';
  return m;
}

}  // namespace sim

#include "sim/record/game_record.hpp"

#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "sim/game/perceptors.hpp"

namespace sim {

namespace {

void append_array(std::string& out, const double* values, int count) {
  out += '[';
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    append_double(out, values[i]);
  }
  out += ']';
}

// the angles to JOINT_DECIMALS decimals, without trailing zeros ("0.5", "-1.234", "0")
void append_angles(std::string& out, const std::array<double, JOINT_COUNT>& angles) {
  out += '[';
  for (std::size_t i = 0; i < angles.size(); ++i) {
    if (i > 0) out += ',';
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%.*f", JOINT_DECIMALS, angles[i]);
    std::string_view digits(text, static_cast<std::size_t>(length));
    while (digits.back() == '0') digits.remove_suffix(1);
    if (digits.back() == '.') digits.remove_suffix(1);
    if (digits == "-0") digits = "0";
    out += digits;
  }
  out += ']';
}

}  // namespace

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string record_line(const GameView& view) {
  std::string out;
  out.reserve(256 + 400 * view.robots.size());
  char time_text[32];
  std::snprintf(time_text, sizeof time_text, "%.2f", view.time);
  out += "{\"t\":";
  out += time_text;
  out += ",\"pm\":" + json_string(view.playmode);
  out += ",\"score\":[" + std::to_string(view.goals_left) + "," + std::to_string(view.goals_right) + "]";
  out += ",\"ball\":";
  append_array(out, view.ball.data(), 3);
  out += ",\"robots\":[";
  for (std::size_t k = 0; k < view.robots.size(); ++k) {
    const RobotView& r = view.robots[k];
    if (k > 0) out += ',';
    out += "{\"team\":" + json_string(r.team) + ",\"number\":" + std::to_string(r.number) +
           ",\"side\":" + (r.side == Side::LEFT ? "\"left\"" : "\"right\"") + ",\"pos\":";
    append_array(out, r.pos.data(), 3);
    out += ",\"quat\":";
    append_array(out, r.quat.data(), 4);
    out += ",\"fallen\":";
    out += r.fallen ? "true" : "false";
    out += ",\"joints\":";
    append_angles(out, r.joints);
    out += '}';
  }
  out += "]}";
  return out;
}

GameRecord::GameRecord(const std::string& record_path) : path(record_path), _file(record_path, std::ios::trunc) {
  if (!_file) throw std::runtime_error("cannot write the record file " + path);
}

void GameRecord::write(const GameView& view) {
  _file << record_line(view) << '\n';
  _file.flush();
  if (!_file) throw std::runtime_error("cannot write the record file " + path);
}

}  // namespace sim

#include "sim/replay/replay_page.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string_view>
#include <tuple>

#include "represetations/t1_joints.hpp"
#include "sim/record/field_picture.hpp"
#include "sim/record/game_record.hpp"
#include "sim/replay/page_assets.hpp"
#include "sim/worlds/physics/t1_model.hpp"

namespace sim {

namespace {

// decimals of the numbers in the page: millimetres, and orientations and angles a little finer
constexpr int POSITION_DECIMALS = 3;
// Used for the quaternions of the frames; positions get one decimal less.
constexpr int ROTATION_DECIMALS = 4;

// v to `decimals` places without trailing zeros: "0.5", "-1.25", "3"; a finite double has up to 309 digits
// before the point, so a text longer than the usual buffer is written again into one of its own length
void append_fixed(std::string& out, double v, int decimals) {
  char text[48];
  const int length = std::snprintf(text, sizeof text, "%.*f", decimals, v);
  if (length < 0) throw std::runtime_error("cannot write the number " + std::to_string(v));
  std::string longer;
  const char* begin = text;
  if (static_cast<std::size_t>(length) >= sizeof text) {
    longer.resize(static_cast<std::size_t>(length) + 1);
    std::snprintf(longer.data(), longer.size(), "%.*f", decimals, v);
    begin = longer.data();
  }
  std::string_view digits(begin, static_cast<std::size_t>(length));
  if (digits.find('.') != std::string_view::npos) {
    while (digits.back() == '0') digits.remove_suffix(1);
    if (digits.back() == '.') digits.remove_suffix(1);
  }
  if (digits == "-0") digits = "0";
  out += digits;
}

template <class Values>
void append_list(std::string& out, const Values& values, int decimals) {
  // The comma goes before each value but the first, because JSON allows none after the last; an
  // empty list gives "[]".
  out += '[';
  bool first = true;
  for (const double v : values) {
    if (!first) out += ',';
    first = false;
    append_fixed(out, v, decimals);
  }
  out += ']';
}

// JSON placed inside a <script> element: "</" would end it, and "<!--" followed by "<script" puts the HTML
// parser where the element's own "</script>" no longer ends it, so no "<" is left: the data's "<" are all in
// JSON texts, where "\u003c" is the same character
std::string script_safe(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (const char c : json) {
    if (c == '<')
      out += "\\u003c";
    else
      out += c;
  }
  return out;
}

std::string_view shape_name(Shape shape) {
  switch (shape) {
    case Shape::NONE:
      return "none";
    case Shape::BOX:
      return "box";
    case Shape::SPHERE:
      return "sphere";
    case Shape::CAPSULE_Y:
      return "capsule_y";
    case Shape::CAPSULE_Z:
      return "capsule_z";
  }
  return "none";
}

}  // namespace

void FramesWriter::add(const RecordedFrame& frame, std::string& out) {
  auto [mode, new_mode] = _mode_index.try_emplace(frame.playmode, static_cast<int>(_mode_index.size()));
  if (new_mode) {
    if (mode->second > 0) _modes += ',';
    _modes += json_string(frame.playmode);
  }
  out += '[';
  append_fixed(out, frame.time, 2);
  for (const int value : {mode->second, frame.goals_left, frame.goals_right}) {
    out += ',';
    out += std::to_string(value);
  }
  for (int i = 0; i < 3; ++i) {
    out += ',';
    append_fixed(out, frame.ball[i], POSITION_DECIMALS);
  }
  out += ",[";
  for (std::size_t k = 0; k < frame.robots.size(); ++k) {
    const RecordedRobot& r = frame.robots[k];
    auto [entry, new_robot] =
        _roster_index.try_emplace({!r.left, r.number, r.team}, static_cast<int>(_roster_index.size()));
    if (new_robot) {
      if (entry->second > 0) _roster += ',';
      _roster += '[';
      _roster += json_string(r.team);
      _roster += ',';
      _roster += std::to_string(r.number);
      _roster += r.left ? ",true]" : ",false]";
    }
    if (k > 0) out += ',';
    out += '[';
    out += std::to_string(entry->second);
    for (int i = 0; i < 3; ++i) {
      out += ',';
      append_fixed(out, r.pos[i], POSITION_DECIMALS);
    }
    for (int i = 0; i < 4; ++i) {
      out += ',';
      append_fixed(out, r.quat[i], ROTATION_DECIMALS);
    }
    out += r.fallen ? ",1" : ",0";
    if (r.joints) {
      for (const double angle : *r.joints) {
        out += ',';
        append_fixed(out, angle, JOINT_DECIMALS);
      }
    }
    out += ']';
  }
  out += "]]";
}

std::string frames_json(const Record& record) {
  FramesWriter writer;
  std::string frames = "[";
  if (!record.frames.empty())
    frames.reserve(record.frames.size() * (64 + 260 * (record.frames.front().robots.size() + 1)));
  for (std::size_t f = 0; f < record.frames.size(); ++f) {
    if (f > 0) frames += ',';
    writer.add(record.frames[f], frames);
  }
  return "{\"roster\":" + writer.roster() + ",\"modes\":" + writer.modes() + ",\"frames\":" + frames + "]}";
}

namespace {

// the opening of the index-th event of a list: {"t":TIME,"left":LEFT, after a ',' but for the first
void append_event(std::string& out, std::size_t index, double time, bool left) {
  if (index > 0) out += ',';
  out += "{\"t\":";
  append_fixed(out, time, 2);
  out += left ? ",\"left\":true" : ",\"left\":false";
}

}  // namespace

std::string summary_json(const GameSummary& summary) {
  std::string out = "{\"goals\":[";
  for (std::size_t g = 0; g < summary.goals.size(); ++g) {
    const GoalEvent& goal = summary.goals[g];
    append_event(out, g, goal.time, goal.left);
    out += ",\"count\":" + std::to_string(goal.count) + ",\"scorer\":" + std::to_string(goal.scorer);
    out += goal.scorer_left ? ",\"scorer_left\":true}" : ",\"scorer_left\":false}";
  }
  out += "],\"kicks\":[";
  for (std::size_t k = 0; k < summary.kicks.size(); ++k) {
    const KickEvent& kick = summary.kicks[k];
    append_event(out, k, kick.time, kick.left);
    out += ",\"number\":" + std::to_string(kick.number) + ",\"from\":";
    append_list(out, kick.from, POSITION_DECIMALS);
    out += ",\"to\":";
    append_list(out, kick.to, POSITION_DECIMALS);
    out += ",\"metres\":";
    append_fixed(out, kick.metres, 2);
    out += '}';
  }
  out += "],\"teams\":[";
  for (std::size_t t = 0; t < summary.teams.size(); ++t) {
    const TeamSummary& team = summary.teams[t];
    if (t > 0) out += ',';
    out += team.left ? "{\"left\":true" : "{\"left\":false";
    out += ",\"kicks\":" + std::to_string(team.kicks) + ",\"kick_metres\":";
    append_fixed(out, team.kick_metres, 2);
    out += ",\"longest\":";
    append_fixed(out, team.longest_kick, 2);
    out += ",\"rules\":" + json_string(team.rules) + '}';
  }
  return out + "]}";
}

std::string model_json() {
  std::string out = "{\"bodies\":[";
  for (std::size_t b = 0; b < T1_BODIES.size(); ++b) {
    const T1Body& body = T1_BODIES[b];
    if (b > 0) out += ',';
    out += "{\"name\":";
    out += json_string(std::string(body.name));
    out += ",\"parent\":";
    out += std::to_string(body.parent);
    out += ",\"pos\":";
    append_list(out, body.pos, 5);
    // body k + 1 hangs on joint k
    out += ",\"axis\":\"";
    // The first body hangs on no joint and gets an empty axis; body 1 takes the axis of joint 0.
    // This relies on bodies and joints being listed in the same order.
    if (b > 0) out += t1::JOINTS[b - 1].axis;
    out += "\",\"shape\":\"";
    out += shape_name(body.shape);
    out += "\",\"shape_pos\":";
    append_list(out, body.shape_pos, 5);
    out += ",\"shape_size\":";
    append_list(out, body.shape_size, 5);
    out += '}';
  }
  out += "],\"default_pose\":";
  append_list(out, t1::DEFAULT_POSE, 4);
  return out + "}";
}

std::string field_json() {
  const FieldMarks m = field_marks();
  std::string out = "{";
  // The names become the JSON keys and are written without escaping, so they must not contain
  // quotes or backslashes.
  const std::pair<const char*, double> values[] = {
      {"length", m.length},
      {"width", m.width},
      {"border", m.border},
      {"goal_half_width", m.goal_half_width},
      {"goal_depth", m.goal_depth},
      {"goal_height", m.goal_height},
      {"centre_circle_radius", m.centre_circle_radius},
      {"goal_area_depth", m.goal_area_depth},
      {"goal_area_half_width", m.goal_area_half_width},
      {"penalty_area_depth", m.penalty_area_depth},
      {"penalty_area_half_width", m.penalty_area_half_width},
      {"penalty_mark_distance", m.penalty_mark_distance},
      {"ball_radius", m.ball_radius},
  };
  for (std::size_t i = 0; i < std::size(values); ++i) {
    if (i > 0) out += ',';
    out += '"';
    out += values[i].first;
    out += "\":";
    append_fixed(out, values[i].second, 4);
  }
  return out + "}";
}

namespace {

std::string page_with(const std::string& record_json, const std::string& summary, const std::string& live_json,
                      const std::string& title) {
  const PageAssets& assets = page_assets();
  const std::map<std::string_view, std::string> fill = {
      {"TITLE", xml_text(title)},
      {"THREE_VERSION", std::string(assets.three_version)},
      {"FIELD", script_safe(field_json())},
      {"MODEL", script_safe(model_json())},
      {"RECORD", record_json},
      {"SUMMARY", summary},
      {"LIVE", live_json},
      {"THREE_CORE", std::string(assets.three_core)},
      {"THREE_MODULE", std::string(assets.three_module)},
      {"ORBIT_CONTROLS", std::string(assets.orbit_controls)},
      {"SCRIPT", std::string(assets.script)},
  };
  // the page's @NAME@ places, each filled once; the filled texts are not searched again
  std::string out;
  const std::string_view page = assets.page;
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = page.find('@', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = page.find('@', open + 1);
    if (close == std::string_view::npos) break;
    const auto found = fill.find(page.substr(open + 1, close - open - 1));
    if (found == fill.end()) {
      out += page.substr(at, close - at);
      at = close;
      continue;
    }
    out += page.substr(at, open - at);
    out += found->second;
    at = close + 1;
  }
  out += page.substr(at);
  return out;
}

}  // namespace

std::string replay_page(const Record& record, const std::string& title, const GameSummary& summary) {
  return page_with(script_safe(frames_json(record)), script_safe(summary_json(summary)), "null", title);
}

std::string live_page(const std::string& frames_url, const std::string& title) {
  return page_with("{\"roster\":[],\"modes\":[],\"frames\":[]}", "null",
                   script_safe("{\"frames\":" + json_string(frames_url) + "}"), title);
}

}  // namespace sim

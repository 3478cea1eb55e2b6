#include "sim/replay/replay_record.hpp"

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "represetations/fall_rule.hpp"
#include "utils/printable.hpp"

namespace sim {

namespace {

using nlohmann::json;

// a value quoted in an error message: at most QUOTE_LIMIT bytes of its JSON text and "..." where cut; lists
// and objects are entered QUOTE_DEPTH levels deep only, so that a value nested without end quotes briefly.
// Texts are written in ASCII with every control as an escape, so that no byte of the record reaches a terminal
// that would act on it.
constexpr std::size_t QUOTE_LIMIT = 60;
constexpr int QUOTE_DEPTH = 8;

// a text as a JSON text of printable ASCII: other characters as \u escapes, a character cut in two as U+FFFD
std::string ascii_json(const std::string& text) {
  std::string out;
  for (const char c : json(text).dump(-1, ' ', true, json::error_handler_t::replace)) {
    if (c == '\x7f')
      out += "\\u007f";
    else
      out += c;
  }
  return out;
}

void append_quoted(std::string& out, const json& value, int depth) {
  if (out.size() > QUOTE_LIMIT) return;
  if (value.is_string()) {
    // the text's first bytes only; a character cut in two is written as U+FFFD
    const std::string& text = value.get_ref<const std::string&>();
    out += ascii_json(text.substr(0, QUOTE_LIMIT + 1));
  } else if (!value.is_structured()) {
    out += value.dump();
  } else if (depth >= QUOTE_DEPTH) {
    out += "...";
  } else {
    const bool list = value.is_array();
    out += list ? '[' : '{';
    bool first = true;
    for (auto item = value.begin(); item != value.end() && out.size() <= QUOTE_LIMIT; ++item) {
      if (!first) out += ',';
      first = false;
      if (!list) {
        out += ascii_json(item.key().substr(0, QUOTE_LIMIT + 1));
        out += ':';
      }
      append_quoted(out, item.value(), depth + 1);
    }
    out += list ? ']' : '}';
  }
}

std::string quoted(const json& value) {
  std::string out;
  append_quoted(out, value, 0);
  if (out.size() > QUOTE_LIMIT) {
    out.resize(QUOTE_LIMIT);
    out += "...";
  }
  return out;
}

// Returns a reference into `object`, so the result must not outlive it. `where` is appended to the
// message as it is and brings its own leading space.
const json& member(const json& object, const char* key, const std::string& where) {
  const auto found = object.find(key);
  if (found == object.end()) throw RecordError("missing \"" + std::string(key) + "\"" + where);
  return *found;
}

double number(const json& value, const std::string& what) {
  if (!value.is_number()) throw RecordError(what + " is " + quoted(value) + ", should be a number");
  const double v = value.get<double>();
  if (!std::isfinite(v)) throw RecordError(what + " is not finite");
  return v;
}

template <int N>
Eigen::Matrix<double, N, 1> numbers(const json& value, const std::string& what) {
  // The length must fit exactly; checking it first keeps the indexing below within the list.
  if (!value.is_array() || value.size() != N)
    throw RecordError(what + " should be a list of " + std::to_string(N) + " numbers");
  Eigen::Matrix<double, N, 1> out;
  for (int i = 0; i < N; ++i) out[i] = number(value[static_cast<std::size_t>(i)], what);
  return out;
}

std::string text(const json& value, const std::string& what) {
  if (!value.is_string()) throw RecordError(what + " is " + quoted(value) + ", should be a text");
  return value.get<std::string>();
}

int whole(const json& value, const std::string& what) {
  if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 1'000'000)
    throw RecordError(what + " is " + quoted(value) + ", should be a whole number from 0");
  return static_cast<int>(value.get<long long>());
}

RecordedRobot parse_robot(const json& r, std::size_t k) {
  const std::string where = " in robot " + std::to_string(k + 1);
  if (!r.is_object()) throw RecordError("robot " + std::to_string(k + 1) + " is not an object");
  RecordedRobot robot;
  robot.team = text(member(r, "team", where), "\"team\"" + where);
  robot.number = whole(member(r, "number", where), "\"number\"" + where);
  const json& side_value = member(r, "side", where);
  const std::string side = text(side_value, "\"side\"" + where);
  if (side != "left" && side != "right")
    throw RecordError("\"side\"" + where + " is " + quoted(side_value) + ", should be left or right");
  robot.left = side == "left";
  robot.pos = numbers<3>(member(r, "pos", where), "\"pos\"" + where);
  robot.quat = numbers<4>(member(r, "quat", where), "\"quat\"" + where);
  const json& fallen = member(r, "fallen", where);
  if (!fallen.is_boolean()) throw RecordError("\"fallen\"" + where + " should be true or false");
  robot.fallen = fallen.get<bool>();
  if (const auto joints = r.find("joints"); joints != r.end()) {
    const std::string what = "\"joints\"" + where;
    if (!joints->is_array() || joints->size() != JOINT_COUNT)
      throw RecordError(what + " should be a list of " + std::to_string(JOINT_COUNT) + " numbers");
    std::array<double, JOINT_COUNT> angles{};
    for (std::size_t i = 0; i < angles.size(); ++i) angles[i] = number((*joints)[i], what);
    robot.joints = angles;
  }
  return robot;
}

// the next line of `in` into `line` (without its '\n'): false at the end of the stream; a RecordError when it
// is longer than MAX_RECORD_LINE bytes, read no further than that
bool read_line(std::istream& in, std::string& line, const std::string& where) {
  line.clear();
  std::streambuf& buffer = *in.rdbuf();
  for (;;) {
    const int c = buffer.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return !line.empty();
    }
    if (c == '\n') return true;
    if (line.size() == MAX_RECORD_LINE)
      throw RecordError(where + ": longer than " + std::to_string(MAX_RECORD_LINE) + " bytes");
    line += static_cast<char>(c);
  }
}

}  // namespace

RecordedFrame parse_record_line(std::string_view line) {
  // With exceptions switched off, a syntax error gives a discarded value. It can then be reported
  // as a RecordError, the only type read_record catches in order to add the line number.
  const json frame = json::parse(line, nullptr, false);
  if (frame.is_discarded()) throw RecordError("not a JSON object");
  if (!frame.is_object()) throw RecordError("not a JSON object");
  // Empty because these members belong to the frame itself; only robots need a place in the
  // message.
  const std::string where;
  RecordedFrame out;
  out.time = number(member(frame, "t", where), "\"t\"");
  out.playmode = text(member(frame, "pm", where), "\"pm\"");
  const json& score = member(frame, "score", where);
  if (!score.is_array() || score.size() != 2) throw RecordError("\"score\" should be a list of 2 whole numbers");
  out.goals_left = whole(score[0], "\"score\"");
  out.goals_right = whole(score[1], "\"score\"");
  out.ball = numbers<3>(member(frame, "ball", where), "\"ball\"");
  const json& robots = member(frame, "robots", where);
  if (!robots.is_array()) throw RecordError("\"robots\" should be a list");
  for (std::size_t k = 0; k < robots.size(); ++k) out.robots.push_back(parse_robot(robots[k], k));
  return out;
}

void mark_downs(Record& record) {
  std::map<std::pair<bool, int>, t1::FallRule> rules;  // (left, number)
  for (RecordedFrame& frame : record.frames)
    for (RecordedRobot& robot : frame.robots)
      robot.fallen = rules[{robot.left, robot.number}].update(frame.time, robot.pos.z());
}

Record read_record(std::istream& file, const std::string& name) {
  // the file's name as a terminal shows it safely
  const std::string shown = printable(name);
  Record record;
  std::string line;
  long line_number = 0;
  while (read_line(file, line, shown + " line " + std::to_string(line_number + 1))) {
    ++line_number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    try {
      record.frames.push_back(parse_record_line(line));
    } catch (const RecordError& error) {
      throw RecordError(shown + " line " + std::to_string(line_number) + ": " + error.what());
    }
    const RecordedFrame& frame = record.frames.back();
    if (record.frames.size() > 1 && frame.time < record.frames[record.frames.size() - 2].time)
      throw RecordError(shown + " line " + std::to_string(line_number) + ": the time goes back");
    for (const RecordedRobot& robot : frame.robots) {
      std::string& team = robot.left ? record.team_left : record.team_right;
      if (team.empty()) team = robot.team;
    }
  }
  if (file.bad()) throw RecordError("cannot read the record " + shown);
  if (record.frames.empty()) throw RecordError(shown + ": no frames (an empty record)");
  mark_downs(record);
  return record;
}

Record read_record(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw RecordError("cannot read the record " + printable(path));
  return read_record(file, path);
}

}  // namespace sim

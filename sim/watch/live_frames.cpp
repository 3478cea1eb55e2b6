#include "sim/watch/live_frames.hpp"

#include <algorithm>

namespace sim {

RecordedFrame recorded_frame(const GameView& view) {
  RecordedFrame frame;
  frame.time = view.time;
  frame.playmode = view.playmode;
  frame.goals_left = view.goals_left;
  frame.goals_right = view.goals_right;
  frame.ball = view.ball;
  frame.robots.reserve(view.robots.size());
  for (const RobotView& robot : view.robots) {
    RecordedRobot& r = frame.robots.emplace_back();
    r.team = robot.team;
    r.number = robot.number;
    r.left = robot.side == Side::LEFT;
    r.pos = robot.pos;
    r.quat = robot.quat;
    r.fallen = robot.fallen;
    r.joints = robot.joints;
  }
  return frame;
}

void LiveFrames::add(const GameView& view) {
  std::string& text = _frames.emplace_back();
  _writer.add(recorded_frame(view), text);
  if (_frames.size() > MOST_FRAMES) {
    _frames.pop_front();
    ++_first;
  }
}

std::pair<long long, long long> LiveFrames::_answer_range(long long first) const {
  const long long from = std::clamp(first, _first, end());
  return {from, std::min(end(), from + static_cast<long long>(MOST_PER_ANSWER))};
}

std::string LiveFrames::since(long long first) const {
  const auto [from, to] = _answer_range(first);
  std::string out = "{\"first\":" + std::to_string(from) + ",\"next\":" + std::to_string(to);
  out += to < end() ? ",\"more\":true" : ",\"more\":false";
  out += _finished && to == end() ? ",\"finished\":true" : ",\"finished\":false";
  out += ",\"roster\":" + _writer.roster() + ",\"modes\":" + _writer.modes() + ",\"frames\":[";
  for (long long i = from; i < to; ++i) {
    if (i > from) out += ',';
    out += _frames[static_cast<std::size_t>(i - _first)];
  }
  return out + "]}";
}

}  // namespace sim

// The frames of a game as it is played, kept for the live page: each written once as the page reads it, the
// oldest given up beyond MOST_FRAMES.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

#include "sim/record/game_view.hpp"
#include "sim/replay/replay_page.hpp"
#include "sim/replay/replay_record.hpp"

namespace sim {

class LiveFrames {
 public:
  // frames kept: 30 minutes of game time at a frame every 0.1 s (about 3 kB a frame with 14 robots)
  static constexpr std::size_t MOST_FRAMES = 18000;
  // frames in one answer, so that a page that comes late catches up in answers of a bounded size
  static constexpr std::size_t MOST_PER_ANSWER = 300;

  void add(const GameView& view);
  // the game is over: the answers say so once they hold the last frame
  void finish() { _finished = true; }

  // the answer to frames?since=N: {"first":F,"next":M,"more":b,"finished":b,"roster":[...],"modes":[...],
  // "frames":[...]}, the frames F .. M - 1 with F the first kept at or after N (up to MOST_PER_ANSWER of them),
  // more when frames after M are kept, finished when the game is over and M is its end
  std::string since(long long first) const;
  // whether that answer says the game is over
  bool tells_over(long long first) const { return _finished && _answer_range(first).second == end(); }

  // the index of the next frame to be added
  long long end() const { return _first + static_cast<long long>(_frames.size()); }

 private:
  // the frames [F, M) of the answer to since=first
  std::pair<long long, long long> _answer_range(long long first) const;

  FramesWriter _writer;
  std::deque<std::string> _frames;  // the JSON arrays of frames _first, _first + 1, ...
  long long _first = 0;
  bool _finished = false;
};

// the view as a record line would read back
RecordedFrame recorded_frame(const GameView& view);

}  // namespace sim

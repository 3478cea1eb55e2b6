// The replay page: one self-contained HTML file that plays a record back, in a top view and in 3D.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "sim/replay/game_summary.hpp"
#include "sim/replay/replay_record.hpp"

namespace sim {

// the page for a record and its summary (summarize(record, ...)); title is shown in the browser's tab (the
// record's file name, say)
std::string replay_page(const Record& record, const std::string& title, const GameSummary& summary);
// the same page without frames, in live mode: it asks frames_url?since=N for the frames from the N-th on
// and shows the game as it comes: {"first":F,"next":N,"more":b,"finished":b,"roster":[...],
// "modes":[...],"frames":[...]}, the frames F to N - 1 indexing the whole roster and modes so far
std::string live_page(const std::string& frames_url, const std::string& title);

// writes frames one by one as the page reads them, gathering the roster and the play modes as they come, so
// that a frame's indices into both stay valid as more frames are added
class FramesWriter {
 public:
  // append the frame's JSON array to out
  void add(const RecordedFrame& frame, std::string& out);
  // the robots seen so far [[team,number,left],...], and the play modes ["BeforeKickOff",...]
  std::string roster() const { return _roster + "]"; }
  std::string modes() const { return _modes + "]"; }

 private:
  std::map<std::tuple<bool, int, std::string>, int> _roster_index;  // (right side, number, team) -> index
  std::string _roster = "[";
  std::map<std::string, int> _mode_index;
  std::string _modes = "[";
};

// the parts the page is filled with, each a JSON text
// the frames: {"roster":[[team,number,left],...],"modes":[...],"frames":[[t,mode,gl,gr,bx,by,bz,[robot,...]],...]}
// with each robot [roster index, x, y, z, qw, qx, qy, qz, fallen 0/1, 23 joint angles or none]
std::string frames_json(const Record& record);
// what the page shows of the summary: {"goals":[{"t","left","count","scorer","scorer_left"}],"kicks":[{"t","left",
// "number","from":[x,y],"to":[x,y],"metres"}],"teams":[{"left","kicks","kick_metres","longest","rules"}]}, the
// teams as recorded (scorer 0: not known; rules "" when not given)
std::string summary_json(const GameSummary& summary);
// the robot model: each body's parent, origin, hinge axis and collision shape, from the physics model's tables
std::string model_json();
// the field's lines and goals [m]
std::string field_json();

}  // namespace sim

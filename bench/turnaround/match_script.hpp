// The server messages one player receives during a scripted stretch of play, as the turnaround driver sends them.
#pragma once

#include <string>

#include "represetations/t1_body.hpp"

// A scripted scene: the ball rolls over the field on a slow closed path, the robot stands at its start position
// swaying and turning a little while its joints move in a walking rhythm, and its camera sees the ball (when it
// lies in front of it), three teammates and three opponents with head, arms and feet, two goal posts and two
// corner flags. Every number changes from message to message.
class MatchScript {
 public:
  static constexpr double CYCLE = t1::CONTROL_PERIOD;  // [s] game time between two messages

  // the messages for player `number` (1 to 7) of the team on the left, "Tavrelings"
  explicit MatchScript(int number);

  // the text of message k (1 for the first message of the dialogue), written into out (cleared first)
  void message(long k, std::string& out) const;

 private:
  int _number;
  double _home_x;  // [m] start position, field frame
  double _home_y;  // [m]
};

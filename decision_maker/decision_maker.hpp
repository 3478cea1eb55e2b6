// Per-cycle decision rules of the player.
#pragma once

#include "action/act.hpp"
#include "modeling/modeling.hpp"
#include "perception/perception.hpp"

class DecisionMaker {
 public:
  DecisionMaker(Perception& perception, Modeling& modeling, Act& action, int number);

  // append this cycle's commands to the command buffer
  void decide();

  Perception& perception;
  Modeling& modeling;
  Act& action;
  int number;
};

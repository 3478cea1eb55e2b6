// The player: owns every runtime component, performs the start-up and runs one cycle per call.
#pragma once

#include <memory>
#include <string>

#include "action/act.hpp"
#include "agent/command_line.hpp"
#include "communication/communication.hpp"
#include "decision_maker/decision_maker.hpp"
#include "modeling/modeling.hpp"
#include "perception/perception.hpp"
#include "represetations/beam_poses.hpp"

class Agent {
 public:
  // start-up: connect, init, message 1, world model, decision maker, beam, message 2
  Agent(const std::string& team, int number, const std::string& host, int port, Tactics tactics = Tactics::DEFAULT);
  // the same, from the command line's options (and its evaluation setting)
  explicit Agent(const PlayerOptions& options);

  // one cycle: decide, send the buffer as one frame, empty it, perceive, update
  void run();

  t1::BeamPose beam_pose;
  Communication com;
  Perception perception;
  Act action;
  std::unique_ptr<Modeling> modeling;
  std::unique_ptr<DecisionMaker> decision_maker;

 private:
  // send CommandList as one frame and empty it
  void _flush_commands();
};

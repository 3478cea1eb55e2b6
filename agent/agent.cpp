#include "agent/agent.hpp"

#include "utils/errors.hpp"

namespace {
// the player's row of the beam pose table; a number outside 1 to 7 stops start-up before anything else
BeamPose beam_pose_of(int number) {
  if (number < 1 || number > 7)
    throw StartupError("player number " + std::to_string(number) + " is outside 1 to 7");
  return BEAM_POSES[static_cast<std::size_t>(number - 1)];
}
}  // namespace

Agent::Agent(const std::string& team, int number, const std::string& host, int port)
    : beam_pose(beam_pose_of(number)), com(host, port), perception(com) {
  com.connect();
  action.Create("T1", team, number);
  _flush_commands();
  perception.perceive();
  modeling = std::make_unique<Modeling>(perception);
  modeling->update();
  decision_maker = std::make_unique<DecisionMaker>(perception, *modeling, action, number);
  action.Beam(std::int64_t{beam_pose.x}, std::int64_t{beam_pose.y}, std::int64_t{0});
  _flush_commands();
  perception.perceive();
  modeling->update();
}

void Agent::run() {
  decision_maker->decide();
  _flush_commands();
  perception.perceive();
  modeling->update();
}

void Agent::_flush_commands() {
  com._send_message(action.CommandList);
  action.CommandList.clear();
}

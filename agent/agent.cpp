#include "agent/agent.hpp"

#include "skills/keyframe/get_up/get_up.hpp"
#include "utils/errors.hpp"

Agent::Agent(const std::string& team, int number, const std::string& host, int port, Tactics tactics)
    : beam_pose(t1::beam_pose_for(number)),  // checked before anything is connected
      com(host, port),
      perception(com) {
  perception.team_name = team;
  com.connect();
  action.Create("T1", team, number);
  _flush_commands();
  perception.perceive();
  modeling = std::make_unique<Modeling>(perception);
  modeling->update();
  decision_maker = std::make_unique<DecisionMaker>(perception, *modeling, action, number,
                                                   DataFiles::shipped(tactics == Tactics::ATTACK), tactics);
  action.Beam(std::int64_t{beam_pose.x}, std::int64_t{beam_pose.y}, std::int64_t{0});
  _flush_commands();
  perception.perceive();
  modeling->update();
}

Agent::Agent(const PlayerOptions& options)
    : Agent(options.team, options.number, options.host, options.port,
            options.tactics == "attack" ? Tactics::ATTACK : Tactics::DEFAULT) {
  if (options.walk_command) {
    const auto& [vx, vy, wz] = *options.walk_command;
    decision_maker->fixed_command = Eigen::Vector3d(vx, vy, wz);
  }
  decision_maker->shoot_range = options.shoot_range;
  static_cast<GetUp&>(decision_maker->skill_manager.get_skill_object("GetUp")).from_side = options.get_up_from_side;
}

void Agent::run() {
  decision_maker->decide();
  _flush_commands();
  perception.perceive();
  modeling->update();
}

void Agent::_flush_commands() {
  com._send_message(action.CommandList);
  // Without clearing, the next frame would repeat these commands.
  action.CommandList.clear();
}

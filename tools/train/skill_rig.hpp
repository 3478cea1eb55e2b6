// The player's components over an unconnected link, fed from one robot of a physics world as the server's messages
// would feed them, for the tools that try the player's skills in the physics world (get_up_try, kick_try) and the
// robots of the training crowds that get up by the player's routines (crowd_get_up).
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <variant>

#include <Eigen/Core>

#include "action/act.hpp"
#include "communication/communication.hpp"
#include "modeling/modeling.hpp"
#include "perception/perception.hpp"
#include "represetations/t1_body.hpp"
#include "sim/link/commands.hpp"
#include "sim/worlds/physics/physics_world.hpp"
#include "utils/units.hpp"

struct SkillRig {
  Communication com{"127.0.0.1", 1};  // never connected
  Perception perception{com};
  std::unique_ptr<Modeling> modeling;  // built on the first take_in
  Act action;
};

// the snapshot and the world model of the world's robot (0 unless given) as the world has it now, in PlayOn on the
// left (the velocity from previous_pos [m], the torso position of the cycle before, which it then becomes; fallen
// below the fallen height)
inline void take_in(SkillRig& rig, const sim::PhysicsWorld& world, Eigen::Vector3d& previous_pos, int robot = 0) {
  const sim::RobotSensors s = world.sensors(robot);
  Perception& p = rig.perception;
  // the player's perception holds the units of the wire: degrees
  p.joints_pos.positions.resize(t1::JOINT_COUNT);
  p.joints_pos.speeds.resize(t1::JOINT_COUNT);
  for (std::size_t j = 0; j < t1::JOINT_COUNT; ++j) {
    p.joints_pos.positions[j] = rad_to_deg(s.joint_angle[j]);
    p.joints_pos.speeds[j] = rad_to_deg(s.joint_speed[j]);
  }
  p.gyro_pos = s.gyro * (180.0 / std::numbers::pi);
  p.acc = s.acc;
  p.torso_pos = s.torso_pos;
  p.quat_pos = s.torso_quat;
  p.time = world.time();
  p.sim_time = p.time;
  p.clock = p.time;
  p.playmode = "PlayOn";
  p.my_side = "left";
  if (!rig.modeling) rig.modeling = std::make_unique<Modeling>(p);
  Modeling& m = *rig.modeling;
  m.torso_xmat = s.torso_rotation();
  m.torso_linvel = (s.torso_pos - previous_pos) / sim::PhysicsWorld::CYCLE;
  m.is_fallen = s.torso_pos.z() < t1::FALLEN_HEIGHT;
  previous_pos = s.torso_pos;
}

// the joint commands of a reply, held by the joints of the world's robot (0 unless given) as the server holds them
inline void apply_reply(const std::string& reply, sim::PhysicsWorld& world, int robot = 0) {
  for (const sim::Command& command : sim::parse_reply(reply)) {
    if (const auto* motor = std::get_if<sim::MotorCommand>(&command))
      world.set_joint_command(robot, motor->joint,
                              sim::JointCommand{deg_to_rad(motor->position), deg_to_rad(motor->velocity), motor->kp,
                                                motor->kd, motor->torque});
  }
}

// the rig's reply of this cycle sent: it joins replies, those sent and not acting yet (oldest first), and the oldest
// acts on the world's robot (0 unless given) once more than latency wait, as the server applies each reply latency
// cycles late
inline void send_reply(SkillRig& rig, std::deque<std::string>& replies, std::size_t latency, sim::PhysicsWorld& world,
                       int robot = 0) {
  replies.push_back(std::move(rig.action.CommandList));
  rig.action.CommandList.clear();
  if (replies.size() > latency) {
    apply_reply(replies.front(), world, robot);
    replies.pop_front();
  }
}

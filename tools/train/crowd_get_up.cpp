#include "tools/train/crowd_get_up.hpp"

#include <utility>

#include "represetations/t1_body.hpp"
#include "skills/skills_manager.hpp"
#include "tools/train/skill_rig.hpp"

namespace {
constexpr std::size_t LATENCY = 1;  // control periods from a reply to its acting, as in the server's default loop
}  // namespace

CrowdGetUp::CrowdGetUp(const DataFiles& files) : _rig(std::make_unique<SkillRig>()) {
  // the world model is built on a first snapshot: one of a robot standing at the origin
  Perception& p = _rig->perception;
  p.joints_pos.positions.assign(t1::JOINT_COUNT, 0.0);
  p.joints_pos.speeds.assign(t1::JOINT_COUNT, 0.0);
  p.playmode = "PlayOn";
  p.my_side = "left";
  _rig->modeling = std::make_unique<Modeling>(p);
  DataFiles keyframes = files;
  keyframes.kick.clear();
  _skills = std::make_unique<SkillsManager>(_rig->perception, *_rig->modeling, _rig->action, keyframes);
}

CrowdGetUp::~CrowdGetUp() = default;

void CrowdGetUp::laid_down(const sim::PhysicsWorld& world, int robot) {
  _previous_pos = world.sensors(robot).torso_pos;
  _replies.clear();
  _rig->action.CommandList.clear();
  _getting_up = true;
  _fresh = true;
}

void CrowdGetUp::step(sim::PhysicsWorld& world, int robot) {
  take_in(*_rig, world, _previous_pos, robot);
  if (!_getting_up && _rig->modeling->is_fallen) {
    _getting_up = true;
    _fresh = true;
  }
  if (_getting_up) {
    // a routine under way when the robot was laid anew is started again from its beginning
    if (_fresh) _skills->current_skill_name.reset();
    _fresh = false;
    if (_skills->execute("GetUp", *_skills)) {
      _getting_up = false;
      ++_finished;
    }
  }
  send_reply(*_rig, _replies, LATENCY, world, robot);
}

// MuJoCo's model and data of a physics world, for the tests of the physics world itself: everything else goes
// through the world's operations.
#pragma once

#include <mujoco/mujoco.h>

#include "sim/worlds/physics/physics_world.hpp"

namespace sim {

struct PhysicsWorldInternals {
  static mjModel* model(const PhysicsWorld& world) { return world._model.get(); }
  static mjData* data(const PhysicsWorld& world) { return world._data.get(); }
};

}  // namespace sim

// The failure of the physics world: it could not be built, was driven with values it cannot use, or its
// simulation went bad.
#pragma once

#include <stdexcept>
#include <string>

namespace sim {

class PhysicsFailure : public std::runtime_error {
 public:
  explicit PhysicsFailure(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace sim

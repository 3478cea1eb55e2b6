// The latency of the training environments: the actions sent to a robot wait that many control periods before
// they act, as the server acts on a command one or more cycles after the perception it answers.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "behavior/walk_observation.hpp"

// the latencies an episode can have, by name in index order: an action acts that many control periods after
// the observation it answers
inline constexpr std::array<std::string_view, 4> TRAIN_LATENCIES = {"0", "1", "2", "3"};
inline constexpr int TRAIN_MAX_LATENCY = static_cast<int>(TRAIN_LATENCIES.size()) - 1;

// one network action: offsets from the default pose [rad], in joint order
using WalkAction = std::array<float, WALK_ACTION_SIZE>;

// the actions sent to one robot that do not act yet, oldest first
class LatencyQueue {
 public:
  // empty, for an episode of this latency [control periods], 0 to TRAIN_MAX_LATENCY
  void reset(int latency);
  int latency() const { return _latency; }
  // the action sent in this control period; returns the one that acts from it on: the same without latency, the
  // oldest waiting once the latency's count of later ones waits behind it, none before (the joints hold what they
  // were last commanded)
  std::optional<WalkAction> send(const WalkAction& action);

 private:
  int _latency = 0;
  std::array<WalkAction, TRAIN_MAX_LATENCY> _pending{};
  int _count = 0;
};

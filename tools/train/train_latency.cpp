#include "tools/train/train_latency.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

void LatencyQueue::reset(int latency) {
  if (latency < 0 || latency > TRAIN_MAX_LATENCY)
    throw std::invalid_argument("latency " + std::to_string(latency) + ", should be 0 to " +
                                std::to_string(TRAIN_MAX_LATENCY));
  _latency = latency;
  _count = 0;
}

std::optional<WalkAction> LatencyQueue::send(const WalkAction& action) {
  if (_latency == 0) return action;
  std::optional<WalkAction> acting;
  if (_count == _latency) {
    acting = _pending[0];
    std::rotate(_pending.begin(), _pending.begin() + 1, _pending.begin() + _latency);
    --_count;
  }
  _pending[static_cast<std::size_t>(_count++)] = action;
  return acting;
}

// The random draws of the training environments: a number in a range, a time in control periods, a kind by weights.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <random>

#include "represetations/t1_body.hpp"

// a number drawn evenly in [low, high)
inline double uniform(std::mt19937_64& rng, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(rng);
}

// a time drawn in [low, high] seconds, in control periods
inline int steps_between(std::mt19937_64& rng, double low, double high) {
  return static_cast<int>(std::lround(uniform(rng, low, high) / t1::CONTROL_PERIOD));
}

// the kind drawn by the weights of mix (they need not add up to 1)
template <std::size_t N>
std::size_t draw_kind(std::mt19937_64& rng, const std::array<double, N>& mix) {
  double pick = uniform(rng, 0, std::accumulate(mix.begin(), mix.end(), 0.0));
  std::size_t kind = 0;
  while (kind + 1 < mix.size() && pick >= mix[kind]) pick -= mix[kind++];
  return kind;
}

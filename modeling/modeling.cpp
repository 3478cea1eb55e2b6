#include "modeling/modeling.hpp"

Modeling::Modeling(Perception& snapshot) : perception(snapshot), torso_pos_ant(snapshot.torso_pos) {
  for (auto& row : players_pos) row.setZero();
}

void Modeling::update() {}

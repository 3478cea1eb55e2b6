#include "decision_maker/decision_maker.hpp"

DecisionMaker::DecisionMaker(Perception& snapshot, Modeling& model, Act& act, int player_number)
    : perception(snapshot), modeling(model), action(act), number(player_number) {}

void DecisionMaker::decide() {}

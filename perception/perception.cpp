#include "perception/perception.hpp"

Perception::Perception(Communication& link) : com(link) {}

void Perception::perceive() { com._receive_message_into(_payload); }

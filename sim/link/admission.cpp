#include "sim/link/admission.hpp"

#include <algorithm>

#include "utils/team_name.hpp"

namespace sim {

InitCommand read_init(std::string_view payload) {
  std::vector<Command> commands;
  try {
    commands = parse_reply(payload);
  } catch (const BadInput& error) {
    throw BadInput(std::string("its first frame is not well formed: ") + error.what());
  }
  const InitCommand* init = commands.size() == 1 ? std::get_if<InitCommand>(&commands[0]) : nullptr;
  if (init == nullptr) throw BadInput("its first frame is not one (init T1 <team> <number>)");
  if (init->model != "T1") throw BadInput("robot model '" + init->model + "' is not T1");
  if (const std::string fault = team_name_fault(init->team); !fault.empty())
    throw BadInput("team name '" + init->team + "': " + fault);
  if (init->number < 1 || init->number > 7)
    throw BadInput("player number " + std::to_string(init->number) + " is outside 1 to 7");
  return *init;
}

bool Admission::offence(const std::string& address, Clock::time_point now) {
  // forget what no longer counts, for every address, so that the records stay small
  for (auto it = records.begin(); it != records.end();) {
    std::erase_if(it->second.offences, [&](Clock::time_point t) { return now - t >= WINDOW; });
    if (it->second.offences.empty() && it->second.refused_until <= now)
      it = records.erase(it);
    else
      ++it;
  }
  Record& record = records[address];
  record.offences.push_back(now);
  if (static_cast<int>(record.offences.size()) < OFFENCES) return false;
  record.offences.clear();
  record.refused_until = now + REFUSAL;
  return true;
}

bool Admission::refused(const std::string& address, Clock::time_point now) const {
  const auto it = records.find(address);
  return it != records.end() && now < it->second.refused_until;
}

}  // namespace sim

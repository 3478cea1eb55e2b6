// Which connections the server takes: clients from an address whose players were dropped twice within a minute
// for silence or bad input are refused for a minute, and at most MAX_PENDING connections wait for their init.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/link/commands.hpp"

namespace sim {

// the init of a connection's first frame: one "(init T1 <team> <number>)" with a team name by team_name_fault
// and a number from 1 to 7; BadInput saying what is wrong otherwise
InitCommand read_init(std::string_view payload);

class Admission {
 public:
  using Clock = std::chrono::steady_clock;
  // the most connections waiting for their init; more are closed at once
  static constexpr std::size_t MAX_PENDING = 64;
  // offences within this window refuse the address
  static constexpr auto WINDOW = std::chrono::seconds(60);
  static constexpr int OFFENCES = 2;
  // how long an address is refused
  static constexpr auto REFUSAL = std::chrono::seconds(60);

  // a player from `address` was dropped for silence or bad input at `now`; true when this makes the address
  // refused (from now until now + REFUSAL)
  bool offence(const std::string& address, Clock::time_point now);
  // true while connections from `address` are refused
  bool refused(const std::string& address, Clock::time_point now) const;

  struct Record {
    std::vector<Clock::time_point> offences;  // within the last WINDOW
    Clock::time_point refused_until{};
  };
  std::map<std::string, Record> records;  // by address; entries with nothing left to remember are removed
};

}  // namespace sim

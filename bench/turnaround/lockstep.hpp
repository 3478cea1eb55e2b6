// The server side of the turnaround benchmark: starts clients as child processes, plays the start-up dialogue
// with each over loopback TCP, then drives all of them in lock-step and times every cycle of every client.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// a failure of the driver or of one of its clients; ends the run it happens in
class DriverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// the kind of client a run drives
enum class ClientKind { PLAYER, FLOOR };

// what one client did in one run
struct ClientResult {
  int number = 0;                       // player number 1 to 7
  std::vector<std::int64_t> turnaround;  // [ns] per cycle: send start -> reply fully received
  std::size_t reply_bytes_min = 0;      // [bytes] smallest and largest reply payload of the timed cycles
  std::size_t reply_bytes_max = 0;
  long rss_early_kb = -1;               // [kB] VmRSS after the early window of cycles
  long rss_end_kb = -1;                 // [kB] VmRSS after the last cycle
  long hwm_early_kb = -1;               // [kB] VmHWM (peak RSS) after the early window
  long hwm_end_kb = -1;                 // [kB] VmHWM after the last cycle
  std::string exit_report;              // how the process ended and the tail of its standard error
};

// one run: some clients driven together
struct RunResult {
  ClientKind kind = ClientKind::PLAYER;
  std::vector<ClientResult> clients;
  long cycles = 0;
  double busy_seconds = 0.0;  // [s] sum over cycles of (last reply received - first send started)
  double wall_seconds = 0.0;  // [s] the whole timed loop, message making included
  std::string failure;        // empty when the run went through
};

struct RunSettings {
  ClientKind kind = ClientKind::PLAYER;
  std::string program;         // run_player or turnaround_floor
  std::vector<int> numbers;    // one client per number, all driven together
  long cycles = 20000;         // timed cycles
  long early_window = 10000;   // cycles after which the early RSS is read
  std::string team = "Tavrelings";
};

// start the clients, do the start-up dialogue, drive the timed cycles, read their memory, close the links and
// collect their ends; a failure of any client ends the run and is reported in `failure`
RunResult run_lockstep(const RunSettings& settings);

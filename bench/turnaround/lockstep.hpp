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
  int number = 0;                             // player number 1 to 7
  std::vector<std::int64_t> turnaround;       // [ns] per cycle: send start -> last byte of the reply in the socket
  std::vector<std::int64_t> turnaround_read;  // [ns] per cycle: send start -> the driver has read the reply
  std::size_t reply_bytes_min = 0;            // [bytes] smallest and largest reply payload of the timed cycles
  std::size_t reply_bytes_max = 0;
  long rss_early_kb = -1;   // [kB] VmRSS after the early window of cycles
  long rss_end_kb = -1;     // [kB] VmRSS after the last cycle
  long hwm_early_kb = -1;   // [kB] VmHWM (peak RSS) after the early window
  long hwm_end_kb = -1;     // [kB] VmHWM after the last cycle
  std::string exit_report;  // how the process ended and the tail of its standard error
};

// one group of clients driven together in lock-step
struct GroupSettings {
  std::string name;  // for reports: "floor x1", "player 3 x1", ...
  ClientKind kind = ClientKind::PLAYER;
  std::string program;       // run_player or turnaround_floor
  std::vector<int> numbers;  // one client per number
};

struct RunSettings {
  std::vector<GroupSettings> groups;
  long cycles = 20000;        // timed cycles of each group
  long early_window = 10000;  // cycles after which the early RSS is read
  long block = 500;           // cycles a group is driven before the next group's turn
  long pause_us = 0;          // [us] wait between the end of one cycle and the next send, as a slower server
  bool pin = false;           // the driver on its first allowed processor, each client of a group on one of its own
  std::string team = "Tavrelings";
};

// what one group did in a run
struct GroupResult {
  std::string name;
  ClientKind kind = ClientKind::PLAYER;
  std::vector<ClientResult> clients;  // in the order of the group's numbers
  long cycles = 0;                    // timed cycles driven
  double busy_seconds = 0.0;          // [s] sum over cycles of (last reply received - first send started)
  std::string failure;                // empty when the group went through
};

// Start every group's clients, each group on a listener of its own, and do the start-up dialogue with all of
// them; then drive the groups in turn, a block of cycles at a time, until each has had its cycles. Only one
// group is driven at any moment: the others wait in their receive, so every group is measured alone, yet all of
// them under the same conditions of the machine. Then read the clients' memory, close the links and collect
// their ends. A failure of a client ends its group and is reported in that group's `failure`.
std::vector<GroupResult> run_side_by_side(const RunSettings& settings);

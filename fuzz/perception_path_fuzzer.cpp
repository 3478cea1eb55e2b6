// Fuzz target: one server message's payload through a whole cycle of the player — the framed link, perceive,
// update and decide — with the shipped walking network and keyframe files.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "action/act.hpp"
#include "communication/communication.hpp"
#include "communication/frame_header.hpp"
#include "decision_maker/decision_maker.hpp"
#include "modeling/modeling.hpp"
#include "perception/perception.hpp"
#include "utils/data_files.hpp"
#include "utils/errors.hpp"

namespace {

// frames up to this size go into the socket buffer at once; larger ones are written by a helper thread
constexpr std::size_t INLINE_FRAME_LIMIT = 64 * 1024;  // [bytes]

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::abort();
}

// the text of a standing player's message at game time 0, for the start-up of the fuzzed player
std::string start_message() {
  std::string m = "(time (now 100.00))(GS (t 0.00) (pm BeforeKickOff) (tl Tavrelings))";
  m += "(GYR (n torso) (rt 0.1 -0.3 0.05))(ACC (n torso) (a 0.03 -0.02 9.81))";
  m += "(pos (n torso) (p -18.0 7.0 0.66))(quat (n torso) (q 1 0 0 0))";
  for (std::string_view name : t1::MOTOR_NAMES) m += "(HJ (n " + std::string(name) + ") (ax 0.00) (vx 0.00))";
  return m + "(See (B (pol 8.0 -20.0 -15.0)))";
}

// The player's components, their link one end of a socket pair whose other end the fuzzer writes frames to.
// Built once: its state carries from input to input, as it carries from message to message in a game.
struct FuzzedPlayer {
  Communication com{"127.0.0.1", 1};
  Perception perception{com};
  Act action;
  std::unique_ptr<Modeling> modeling;
  std::unique_ptr<DecisionMaker> decision_maker;
  int server_end = -1;

  FuzzedPlayer() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) die("socketpair");
    ::close(com._sock);
    com._sock = ends[0];
    server_end = ends[1];
    // start-up as the agent does it, from a good message
    send_frame(start_message());
    perception.perceive();
    modeling = std::make_unique<Modeling>(perception);
    modeling->update();
    const std::string root = PLAYER_SOURCE_DIR;
    const DataFiles files{root + "/behavior/onnx/t12_policy.onnx", root + "/skills/keyframe/poses/neutral/neutral.yaml",
                          root + "/skills/keyframe/get_up/get_up_front.yaml",
                          root + "/skills/keyframe/get_up/get_up_back.yaml"};
    decision_maker = std::make_unique<DecisionMaker>(perception, *modeling, action, 2, files);
    action.CommandList.clear();
  }

  void write_all(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = ::send(server_end, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) die("send");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // one frame to the player's link: the 4-byte big-endian length, then the payload
  void send_frame(std::string_view payload) const { write_all(framed(payload)); }

  // one cycle on this payload: perceive, update, decide; a failure ends the cycle as it would end the player
  void cycle(std::string_view payload) {
    std::thread writer;
    if (payload.size() + 4 <= INLINE_FRAME_LIMIT)
      send_frame(payload);
    else
      writer = std::thread([this, payload] { send_frame(payload); });
    // the player number follows the input's size, so every role's rules are reached
    decision_maker->number = 1 + static_cast<int>(payload.size() % 7);
    try {
      perception.perceive();
      modeling->update();
      decision_maker->decide();
    } catch (const Failure&) {
      // the player's orderly end: status 1 and a report; anything else escapes and is a finding
    }
    if (writer.joinable()) writer.join();
    action.CommandList.clear();
  }
};

// built before the first input, so that loading the data files is not taken for a leak of one input
FuzzedPlayer* g_player = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_player = new FuzzedPlayer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_player->cycle(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

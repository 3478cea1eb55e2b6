// Fuzz target: the stand-in server's reading of one client's byte stream — its frames, the first read as the
// init, the later ones as replies. The frames must come out the same whether the bytes arrive at once or in
// pieces; a registered team name must read back, in a player's parse of a server message, as the same one word;
// the commands of a reply carry finite numbers and known joints.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/link/admission.hpp"
#include "sim/link/commands.hpp"
#include "sim/link/connection.hpp"
#include "sim/link/frame_reader.hpp"
#include "utils/errors.hpp"
#include "utils/parser.hpp"
#include "utils/team_name.hpp"

namespace {

// the frames of a stream and the failure that ended it, if one did
struct Frames {
  std::vector<std::string> payloads;
  std::optional<std::string> failure;
  bool operator==(const Frames&) const = default;
};

// the stream given to a reader in pieces of `piece` bytes (0: at once), frames taken after every piece
Frames read_frames(std::string_view stream, std::size_t piece) {
  sim::FrameReader reader;
  Frames frames;
  const std::size_t step = piece == 0 ? stream.size() : piece;
  for (std::size_t at = 0; at < stream.size() || at == 0; at += step) {
    reader.append(stream.substr(at, step));
    try {
      // the first frame is the init, with its own bound
      while (std::optional<std::string> payload = reader.take_frame(
                 frames.payloads.empty() ? sim::Connection::MAX_INIT_LENGTH : sim::FrameReader::MAX_FRAME_LENGTH))
        frames.payloads.push_back(std::move(*payload));
    } catch (const sim::BadInput& error) {
      frames.failure = error.what();
      return frames;
    }
    if (stream.empty()) break;
  }
  return frames;
}

void check_init(const std::string& payload) {
  sim::InitCommand init;
  try {
    init = sim::read_init(payload);
  } catch (const sim::BadInput&) {
    return;
  }
  if (init.model != "T1" || init.number < 1 || init.number > 7) std::abort();
  if (!team_name_fault(init.team).empty() || init.team.empty() || init.team.size() > MAX_TEAM_NAME) std::abort();
  // the name as the server writes it into every message: the player must read it back as the same one word
  const std::string message =
      "(GS (t 0.00) (pm BeforeKickOff) (tl " + init.team + "))(See (P (team " + init.team + ") (id 1)))";
  try {
    const MessageMap map = parse_s_expression(message);
    const std::optional<Value> game_state = map.find("GS");
    const std::optional<Value> team_left = game_state ? game_state->find("tl") : std::nullopt;
    if (!team_left || team_left->spelling() != std::string_view(init.team)) std::abort();
    const std::optional<Value> seen = map.find("See");
    const std::optional<Value> team = seen ? seen->find("P") : std::nullopt;
    if (!team || !team->find("team") || team->find("team")->spelling() != std::string_view(init.team)) std::abort();
  } catch (const ParseError&) {
    std::abort();
  }
}

void check_reply(const std::string& payload) {
  std::vector<sim::Command> commands;
  try {
    commands = sim::parse_reply(payload);
  } catch (const sim::BadInput&) {
    return;
  }
  for (const sim::Command& command : commands) {
    if (const auto* motor = std::get_if<sim::MotorCommand>(&command)) {
      if (motor->joint < 0 || motor->joint > 22) std::abort();
      for (const double v : {motor->position, motor->velocity, motor->kp, motor->kd, motor->torque})
        if (!std::isfinite(v)) std::abort();
    } else if (const auto* beam = std::get_if<sim::BeamCommand>(&command)) {
      if (!std::isfinite(beam->x) || !std::isfinite(beam->y) || !std::isfinite(beam->theta)) std::abort();
    }
  }
}

}  // namespace

// the first byte picks the size of the pieces the rest arrives in; the rest is the client's byte stream
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 16;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  const Frames whole = read_frames(stream, 0);
  if (read_frames(stream, piece) != whole) std::abort();
  for (std::size_t k = 0; k < whole.payloads.size(); ++k) {
    if (k == 0)
      check_init(whole.payloads[k]);
    else
      check_reply(whole.payloads[k]);
  }
  return 0;
}

#include "sim/link/frame_reader.hpp"

#include "communication/frame_header.hpp"
#include "sim/link/commands.hpp"

namespace sim {

namespace {
// keep what the held bytes have used from piling up in front of them
constexpr std::size_t COMPACT_AFTER = 65536;  // [bytes]
}  // namespace

std::optional<std::string> FrameReader::take_frame(std::uint32_t max_length) {
  if (buffered() < 4) return std::nullopt;
  const std::uint32_t length = frame_length(_in.data() + _start);
  if (length > max_length)
    throw BadInput("frame of " + std::to_string(length) + " bytes announced, at most " + std::to_string(max_length) +
                   " accepted");
  if (buffered() < 4 + std::size_t{length}) return std::nullopt;
  std::string payload = _in.substr(_start + 4, length);
  _start += 4 + std::size_t{length};
  if (_start == _in.size()) {
    _in.clear();
    _start = 0;
  } else if (_start > COMPACT_AFTER) {
    _in.erase(0, _start);
    _start = 0;
  }
  return payload;
}

}  // namespace sim

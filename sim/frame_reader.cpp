/*
 * Cuts the received bytes into payloads by moving a read position through the held buffer; a frame
 * is taken only when whole, so a partial one stays untouched until more bytes arrive.
 */
#include "sim/frame_reader.hpp"

#include "communication/frame_header.hpp"
#include "sim/commands.hpp"

namespace sim {

namespace {
// keep what the held bytes have used from piling up in front of them
constexpr std::size_t COMPACT_AFTER = 65536;  // [bytes]

std::uint32_t length_at(const std::string& in, std::size_t at) { return frame_length(in.data() + at); }
}  // namespace

bool FrameReader::frame_ready() const {
  if (buffered() < 4) return false;
  const std::uint32_t length = length_at(_in, _start);
  // An oversized length counts as ready, so that a caller waiting on this reaches the throw in
  // take_frame.
  return length > MAX_FRAME_LENGTH || buffered() >= 4 + std::size_t{length};
}

std::optional<std::string> FrameReader::take_frame() {
  if (buffered() < 4) return std::nullopt;
  const std::uint32_t length = length_at(_in, _start);
  if (length > MAX_FRAME_LENGTH)
    throw BadInput("frame of " + std::to_string(length) + " bytes announced, at most " +
                   std::to_string(MAX_FRAME_LENGTH) + " accepted");
  if (buffered() < 4 + std::size_t{length}) return std::nullopt;
  std::string payload = _in.substr(_start + 4, length);
  _start += 4 + std::size_t{length};
  // Emptying a used-up buffer shifts no bytes; erasing the front does, so that waits until
  // COMPACT_AFTER is passed.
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

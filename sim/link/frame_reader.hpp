// The frames of one client's byte stream: 4-byte big-endian length, then the payload, taken as the bytes come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

class FrameReader {
 public:
  // the largest payload a client may announce; a larger length is a bad frame
  static constexpr std::uint32_t MAX_FRAME_LENGTH = 1u << 20;  // [bytes]

  // bytes that have arrived
  void append(std::string_view bytes) { _in.append(bytes); }
  // bytes held that no frame taken so far has used
  std::size_t buffered() const { return _in.size() - _start; }
  // the next whole frame's payload, if one has arrived; BadInput when a frame announces more than `max_length`
  // bytes
  std::optional<std::string> take_frame(std::uint32_t max_length = MAX_FRAME_LENGTH);

 private:
  std::string _in;
  std::size_t _start = 0;  // where the bytes not yet taken begin
};

}  // namespace sim

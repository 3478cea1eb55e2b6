// One player's TCP connection, non-blocking: frames (4-byte big-endian length, then the payload) in and out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/frame_reader.hpp"

namespace sim {

class Connection {
 public:
  // the largest reply a player may announce; a larger length is a bad frame
  static constexpr std::uint32_t MAX_FRAME_LENGTH = FrameReader::MAX_FRAME_LENGTH;  // [bytes]
  // the most bytes read ahead of the frames taken: one whole frame of the largest length; the rest waits in the
  // socket, so that a client sending without pause cannot fill the server's memory
  static constexpr std::size_t MAX_BUFFERED = 4 + std::size_t{MAX_FRAME_LENGTH};  // [bytes]

  // takes over a connected socket and makes it non-blocking
  explicit Connection(int fd);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // read what has arrived, up to MAX_BUFFERED bytes held; false when the peer closed the connection or the read
  // failed
  bool receive_available();
  // take the next whole frame's payload from what has arrived, if there is one;
  // BadInput when a frame announces more than MAX_FRAME_LENGTH bytes
  std::optional<std::string> take_frame();
  // queue one frame and write as much as the socket takes
  bool send_frame(std::string_view payload);
  // write queued bytes; false when the write failed
  bool flush();
  bool wants_write() const { return !_out.empty(); }
  // shut the connection; later calls do nothing
  void close();

  int fd;
  std::string description;  // peer address, for log lines

 private:
  FrameReader _in;
  std::string _out;
};

}  // namespace sim

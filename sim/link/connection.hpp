// One player's TCP connection, non-blocking: frames (4-byte big-endian length, then the payload) in and out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/link/frame_reader.hpp"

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

  // the largest init frame a connection may announce, and so the most bytes read ahead before it registers
  static constexpr std::uint32_t MAX_INIT_LENGTH = 4096;  // [bytes]

  // read what has arrived, up to `limit` bytes held; false when the peer closed the connection or the read failed
  bool receive_available(std::size_t limit = MAX_BUFFERED);
  // take the next whole frame's payload from what has arrived, if there is one;
  // BadInput when a frame announces more than `max_length` bytes
  std::optional<std::string> take_frame(std::uint32_t max_length = MAX_FRAME_LENGTH);
  // the most bytes queued for a peer that does not read; a frame beyond them fails
  static constexpr std::size_t MAX_QUEUED = std::size_t{1} << 20;  // [bytes]

  // queue one frame and write as much as the socket takes; false when the write failed, or when the frame would
  // make more than MAX_QUEUED bytes wait (the peer does not read)
  bool send_frame(std::string_view payload);
  // write queued bytes; false when the write failed
  bool flush();
  bool wants_write() const { return !_out.empty(); }
  // bytes read and not yet taken as frames, and bytes queued for the peer
  std::size_t buffered() const { return _in.buffered(); }
  std::size_t queued() const { return _out.size(); }
  // shut the connection; later calls do nothing
  void close();

  int fd;
  std::string description;  // peer address, for log lines

 private:
  FrameReader _in;
  std::string _out;
};

}  // namespace sim

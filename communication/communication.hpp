// Framed TCP link to the simulation server: each message is a 4-byte big-endian length, then the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/memory.hpp"

class Communication {
 public:
  // the largest payload a received frame may announce; a larger length is a failure, not an allocation
  static constexpr std::uint32_t MAX_FRAME_LENGTH = 64u * 1024u * 1024u;  // [bytes]
  // the receive buffer's size at the start, and again after a frame of more than KEPT_BUFFER_BYTES
  static constexpr std::size_t INITIAL_BUFFER = 1024;  // [bytes]
  // the least the receive buffer grows by once it is full and more of the frame is to come
  static constexpr std::size_t GROWTH_STEP = 64 * 1024;  // [bytes]

  // stores host and port, makes the receive buffer and a no-delay IPv4 stream socket; does not connect
  Communication(std::string host, int port);
  ~Communication();
  Communication(const Communication&) = delete;
  Communication& operator=(const Communication&) = delete;

  // connect the socket to _host:_port (a dotted address, or a name resolved to its first IPv4 address)
  void connect();
  // write the payload as one frame
  void _send_message(std::string_view payload);
  // wait for one whole frame and return its payload. The receive buffer grows as the payload's bytes arrive, up
  // to the frame's length, and goes back to INITIAL_BUFFER bytes after a frame of more than KEPT_BUFFER_BYTES
  std::string _receive_message();
  // as _receive_message, but into a caller-owned buffer whose capacity is reused, unless that capacity is beyond
  // KEPT_BUFFER_BYTES and the frame is not: then it is given back
  void _receive_message_into(std::string& payload);

  std::string _host;
  int _port;
  int _sock;
  std::size_t _rcv_buffer_size;
  std::vector<std::uint8_t> _rcv_buffer;

 private:
  // read exactly n bytes into the start of the receive buffer, growing it as they come; `what` names the part of
  // the frame in failures
  void _read_exactly(std::size_t n, const char* what);
  std::string _send_buffer;
  // frames received whole so far; a failure names the message it was reading, 1 for the first
  std::uint64_t _received = 0;
};

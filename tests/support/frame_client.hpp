// A client of the framed link for tests: connects to 127.0.0.1 and sends and receives frames with time-outs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

class FrameClient {
 public:
  // connect to 127.0.0.1:port; throws when the connection is refused
  explicit FrameClient(int port);
  ~FrameClient();
  FrameClient(const FrameClient&) = delete;
  FrameClient& operator=(const FrameClient&) = delete;

  // send one frame; false when the write failed
  bool send_frame(std::string_view payload);
  // send raw bytes; false when the write failed
  bool send_raw(std::string_view bytes);
  // receive one frame; nothing when the server closed the link or on time-out
  std::optional<std::string> receive_frame(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // true when the server has closed the link within the time-out (pending frames are skipped)
  bool server_closed(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  bool _read_exactly(char* out, std::size_t n, std::chrono::steady_clock::time_point deadline);
  int _fd = -1;
};

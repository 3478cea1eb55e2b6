// A listening socket on 127.0.0.1 that plays the server's side of the framed link in tests.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

class FakeServer {
 public:
  // listen on 127.0.0.1 with an ephemeral port
  FakeServer();
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const { return _port; }
  // wait for one client; false on time-out
  bool accept(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // send one frame to the client
  void send_frame(std::string_view payload);
  // send raw bytes to the client
  void send_raw(std::string_view bytes);
  // receive exactly n bytes as they came, frame headers included; nothing when the link closed or on time-out
  std::optional<std::string> receive_bytes(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // receive one frame; nothing when the client closed the link or on time-out
  std::optional<std::string> receive_frame(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // true when the client has closed its side (or sends nothing more) within the time-out
  bool client_closed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // close the connection to the client
  void close_client();
  // end the server's direction of the stream (the client reads its end) but keep reading the client's frames
  void shut_down_sending();

 private:
  bool _read_exactly(char* out, std::size_t n, std::chrono::milliseconds timeout);
  int _listen_fd = -1;
  int _client_fd = -1;
  int _port = 0;
};

#include "communication/communication.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "communication/frame_header.hpp"
#include "utils/errors.hpp"
#include "utils/memory.hpp"

namespace {
std::string errno_text(int error) { return std::strerror(error); }
}  // namespace

Communication::Communication(std::string host, int port)
    : _host(std::move(host)), _port(port), _sock(-1), _rcv_buffer_size(INITIAL_BUFFER), _rcv_buffer(INITIAL_BUFFER, 0) {
  _sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (_sock < 0) throw ConnectionError("cannot create a TCP socket: " + errno_text(errno));
  const int on = 1;
  if (::setsockopt(_sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    // close() may overwrite errno, so it is saved first. The destructor does not run for a
    // constructor that throws, hence the explicit close.
    const int error = errno;
    ::close(_sock);
    throw ConnectionError("cannot set TCP_NODELAY: " + errno_text(error));
  }
}

Communication::~Communication() {
  if (_sock >= 0) ::close(_sock);
}

void Communication::connect() {
  const std::string where = _host + ":" + std::to_string(_port);
  if (_port < 1 || _port > 65535) throw ConnectionError("port " + std::to_string(_port) + " is outside 1 to 65535");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(_port));
  // A dotted IPv4 address is used as it stands; other text goes to the resolver, whose first
  // result is taken.
  if (::inet_pton(AF_INET, _host.c_str(), &address.sin_addr) != 1) {
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(_host.c_str(), nullptr, &hints, &found);
    if (status != 0 || found == nullptr)
      throw ConnectionError("cannot resolve host '" + _host + "': " + ::gai_strerror(status));
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
  }
  int result;
  do {
    result = ::connect(_sock, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) throw ConnectionError("cannot connect to " + where + ": " + errno_text(errno));
}

void Communication::_send_message(std::string_view payload) {
  if (payload.size() > 0xFFFFFFFFull)
    throw SendError("payload of " + std::to_string(payload.size()) + " bytes cannot be framed (limit 2^32 - 1)");
  const auto n = static_cast<std::uint32_t>(payload.size());
  _send_buffer.clear();
  append_frame(_send_buffer, payload);
  std::size_t sent = 0;
  while (sent < _send_buffer.size()) {
    // send() may take only part of the frame, so the loop resumes at the first unsent byte.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    const ssize_t written = ::send(_sock, _send_buffer.data() + sent, _send_buffer.size() - sent, MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw SendError("cannot send a frame of " + std::to_string(n) + " bytes: " + errno_text(errno));
    }
    sent += static_cast<std::size_t>(written);
  }
}

void Communication::_read_exactly(std::size_t n, const char* what) {
  std::size_t got = 0;
  while (got < n) {
    // the buffer grows as the bytes come, at most doubling, so that an announced length costs nothing until its
    // bytes arrive
    if (got == _rcv_buffer.size()) {
      _rcv_buffer_size = std::min(n, std::max(2 * _rcv_buffer.size(), GROWTH_STEP));
      _rcv_buffer.resize(_rcv_buffer_size);
    }
    const std::size_t room = std::min(n, _rcv_buffer.size()) - got;
    const ssize_t r = ::recv(_sock, _rcv_buffer.data() + got, room, 0);
    if (r == 0)
      throw ConnectionReset("server closed the connection while " + std::to_string(got) + " of " + std::to_string(n) +
                            " " + what + " bytes had arrived (message " + std::to_string(_received + 1) + ")");
    if (r < 0) {
      if (errno == EINTR) continue;
      throw ConnectionReset("receive failed after " + std::to_string(got) + " of " + std::to_string(n) + " " + what +
                            " bytes of message " + std::to_string(_received + 1) + ": " + errno_text(errno));
    }
    got += static_cast<std::size_t>(r);
  }
}

void Communication::_receive_message_into(std::string& payload) {
  _read_exactly(4, "length");
  const std::uint32_t n = frame_length(_rcv_buffer.data());
  if (n > MAX_FRAME_LENGTH)
    throw FrameTooLarge("server announced a frame of " + std::to_string(n) + " bytes; the limit is " +
                        std::to_string(MAX_FRAME_LENGTH));
  _read_exactly(n, "payload");
  ++_received;
  // an outsized payload of the message before is not kept for this one
  bool released = false;
  if (payload.capacity() > KEPT_BUFFER_BYTES && n <= KEPT_BUFFER_BYTES) {
    std::string().swap(payload);
    released = true;
  }
  payload.assign(reinterpret_cast<const char*>(_rcv_buffer.data()), n);
  if (_rcv_buffer.size() > KEPT_BUFFER_BYTES) {
    _rcv_buffer_size = INITIAL_BUFFER;
    std::vector<std::uint8_t>(INITIAL_BUFFER).swap(_rcv_buffer);
    released = true;
  }
  if (released) give_back_memory();
}

std::string Communication::_receive_message() {
  std::string payload;
  _receive_message_into(payload);
  return payload;
}

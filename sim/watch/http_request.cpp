#include "sim/watch/http_request.hpp"

#include <charconv>

namespace sim {

namespace {

// a request target's longest path and query the view takes
constexpr std::size_t MOST_TARGET = 1024;
constexpr long long MOST_QUERY_NUMBER = 1'000'000'000'000'000;

bool is_token_character(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::size_t http_head_end(std::string_view received) {
  // a blank line: CR LF CR LF, or the bare LF LF some clients send; whichever ends first
  const std::size_t crlf = received.find("\r\n\r\n");
  const std::size_t lf = received.find("\n\n");
  std::size_t end = std::string_view::npos;
  if (crlf != std::string_view::npos) end = crlf + 4;
  if (lf != std::string_view::npos && lf + 2 < end) end = lf + 2;
  return end;
}

HttpRequest parse_http_request(std::string_view head) {
  HttpRequest request;
  const std::size_t line_end = head.find('\n');
  std::string_view line = head.substr(0, line_end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // METHOD SP TARGET SP HTTP/1.x
  const std::size_t first_space = line.find(' ');
  const std::size_t last_space = line.rfind(' ');
  if (first_space == std::string_view::npos || first_space == last_space) {
    request.status = 400;
    return request;
  }
  const std::string_view method = line.substr(0, first_space);
  const std::string_view target = line.substr(first_space + 1, last_space - first_space - 1);
  const std::string_view version = line.substr(last_space + 1);
  for (const char c : method) {
    if (!is_token_character(c)) {
      request.status = 400;
      return request;
    }
  }
  if (method.empty() || target.empty() || target.front() != '/' || target.find(' ') != std::string_view::npos) {
    request.status = 400;
    return request;
  }
  if (version.substr(0, 5) != "HTTP/") {
    request.status = 400;
    return request;
  }
  if (version != "HTTP/1.0" && version != "HTTP/1.1") {
    request.status = 505;
    return request;
  }
  if (target.size() > MOST_TARGET) {
    request.status = 414;
    return request;
  }
  if (method != "GET" && method != "HEAD") {
    request.status = 405;
    return request;
  }
  for (const char c : target) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
      request.status = 400;
      return request;
    }
  }
  request.head_only = method == "HEAD";
  const std::size_t question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  return request;
}

std::optional<long long> query_number(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.size() <= name.size() || pair.substr(0, name.size()) != name || pair[name.size()] != '=') continue;
    const std::string_view digits = pair.substr(name.size() + 1);
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.front() == '-' ||
        digits.front() == '+' || value > MOST_QUERY_NUMBER)
      return std::nullopt;
    return value;
  }
  return std::nullopt;
}

bool query_has(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.substr(0, pair.find('=')) == name) return true;
  }
  return false;
}

}  // namespace sim

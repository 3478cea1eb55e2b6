// The one kind of HTTP request the live view answers: a GET (or HEAD) of a path, read from the request's head.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

struct HttpRequest {
  int status = 200;        // 200 when the head reads; else the status of the answer: 400, 405, 414, 431 or 505
  bool head_only = false;  // HEAD: the answer without its body
  std::string path;        // "/frames"
  std::string query;       // "since=12", without the '?'
};

// the request line and header fields up to and with the blank line that ends them
HttpRequest parse_http_request(std::string_view head);

// where the head ends in what has come so far (the index after its blank line), or npos
std::size_t http_head_end(std::string_view received);

// the value of NAME=digits in a query ("since=12&x=1" -> 12); nothing when it is absent, not all digits or
// beyond 10^15
std::optional<long long> query_number(std::string_view query, std::string_view name);

// whether the query has a field named NAME, with a value or without ("x=1&since=" and "since" have "since")
bool query_has(std::string_view query, std::string_view name);

}  // namespace sim

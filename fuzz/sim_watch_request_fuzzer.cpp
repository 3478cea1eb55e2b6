// Fuzz target: the live view's reading of a viewer's request. Any bytes give a head end within them (or none), a
// status of the known ones, and for a request that reads a path of printable ASCII starting with '/' and a
// query number that is never negative nor beyond its bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sim/watch/http_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t end = sim::http_head_end(bytes);
  if (end != std::string_view::npos && (end > size || end < 2)) std::abort();
  const sim::HttpRequest request = sim::parse_http_request(bytes.substr(0, end == std::string_view::npos ? size : end));
  switch (request.status) {
    case 200:
      break;
    case 400:
    case 405:
    case 414:
    case 505:
      return 0;
    default:
      std::abort();
  }
  if (request.path.empty() || request.path.front() != '/' || request.path.find('?') != std::string::npos) std::abort();
  for (const char c : request.path + request.query)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) std::abort();
  if (const auto since = sim::query_number(request.query, "since");
      since && (*since < 0 || *since > 1'000'000'000'000'000))
    std::abort();
  return 0;
}

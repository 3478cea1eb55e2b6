#include "utils/log.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "utils/printable.hpp"

namespace {
LogLevel g_threshold = LogLevel::INFO;

const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::DEBUG:
      return "DEBUG";
    case LogLevel::INFO:
      return "INFO";
    case LogLevel::WARNING:
      return "WARNING";
    case LogLevel::ERROR:
      return "ERROR";
    case LogLevel::CRITICAL:
      return "CRITICAL";
  }
  return "UNKNOWN";
}
}  // namespace

void set_log_threshold(LogLevel level) { g_threshold = level; }

void log_record(LogLevel level, std::string_view message) {
  if (static_cast<int>(level) < static_cast<int>(g_threshold)) return;
  std::string line;
  line.reserve(message.size() + 12);
  line += '[';
  line += level_name(level);
  line += "] ";
  // a record is one line: a line break inside the message (from a library's text) becomes a blank, and bytes a
  // terminal would act on (from the network) become escapes
  for (std::size_t at = 0; at < message.size();) {
    const std::size_t brk = std::min(message.find_first_of("\r\n", at), message.size());
    append_printable(line, message.substr(at, brk - at));
    if (brk < message.size() && line.back() != ' ') line += ' ';
    at = brk + 1;
  }
  while (line.back() == ' ') line.pop_back();
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

#include "sim/log/server_log.hpp"

#include <cstdio>
#include <string>

#include "utils/printable.hpp"

namespace sim {

namespace {
void write_line(std::string_view level, std::string_view message) {
  std::string line;
  line.reserve(level.size() + message.size() + 4);
  line += '[';
  line += level;
  line += "] ";
  append_printable(line, message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
}  // namespace

void log_info(std::string_view message) { write_line("INFO", message); }
void log_warning(std::string_view message) { write_line("WARNING", message); }
void log_error(std::string_view message) { write_line("ERROR", message); }

std::string seconds_text(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", t);
  return text;
}

}  // namespace sim

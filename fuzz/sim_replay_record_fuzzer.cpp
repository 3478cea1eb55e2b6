// Fuzz target: sim_replay's reading of a game record and what it makes of one it accepts. A record either reads
// or fails with a RecordError whose message a terminal cannot act on; one that reads gives a page whose embedded
// data adds no '<' to the page's own (so no text in it can end or comment out the script it sits in) and a summary
// of printable text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "sim/replay/game_summary.hpp"
#include "sim/replay/replay_page.hpp"
#include "sim/replay/replay_record.hpp"

namespace {

// nothing a terminal acts on: no control bytes but line breaks, no DEL, no C1 controls (UTF-8 0xC2 0x80-0x9F);
// other UTF-8 shows as it is
bool terminal_safe(const std::string& text) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto u = static_cast<unsigned char>(text[k]);
    if ((u < 0x20 && u != '\n') || u == 0x7F) return false;
    if (u == 0xC2 && k + 1 < text.size() && static_cast<unsigned char>(text[k + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[k + 1]) <= 0x9F)
      return false;
  }
  return true;
}

// the '<' of a page: those of its own markup and scripts, whatever the record
std::size_t angle_brackets(const std::string& page) {
  std::size_t n = 0;
  for (const char c : page) n += c == '<' ? 1 : 0;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  sim::Record record;
  try {
    record = sim::read_record(in, "record.jsonl");
  } catch (const sim::RecordError& error) {
    if (!terminal_safe(error.what())) std::abort();
    return 0;
  }
  static const sim::Record empty{{sim::RecordedFrame{}}, "", ""};
  static const std::size_t own = angle_brackets(sim::replay_page(empty, "fuzz", sim::summarize(empty)));
  const sim::GameSummary summary = sim::summarize(record);
  if (angle_brackets(sim::replay_page(record, "fuzz", summary)) != own) std::abort();
  if (!terminal_safe(sim::summary_text(summary)) || !terminal_safe(sim::rises_text(summary))) std::abort();
  return 0;
}
